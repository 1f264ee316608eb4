// The temporary-files page counts its folders' sizes on a worker thread.
#include "engine/results/result_list.h"
#include "support/temp_tree.h"
#include "ui/controls/ids.h"
#include "ui/controls/widget_ids.h"
#include "ui/tools/temp_files_page.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

using dwtest::TempTree;
using dw::ui::TempFilesPage;

namespace {

// Placeholder the size column shows for a row until that row's count arrives. It is checked right
// after show() and again right after the refresh click.
const QString kCounting = QStringLiteral("Подсчёт...");

// Points every folder the page reads into the tree. Only tmp is created here, so the cache, data
// and system-tmp folders exist only once a test writes into them.
dw::CleanupEnvironment environmentIn(TempTree& tree)
{
    dw::CleanupEnvironment environment;
    environment.home = tree.path("home");
    environment.cacheHome = tree.path("cache");
    environment.dataHome = tree.path("data");
    environment.tmpdir = tree.mkdir("tmp");
    environment.systemTemp = {tree.path("system-tmp")};
    return environment;
}

// `count` files of 1 to 7 bytes spread over a hundred subfolders of `folder`;
// returns their total size.
std::uint64_t writeMany(TempTree& tree, const std::string& folder, int count)
{
    std::uint64_t total = 0;
    const std::string bytes = "1234567";
    for (int folderIndex = 0; folderIndex < 100; ++folderIndex)
        tree.mkdir(folder + "/d" + std::to_string(folderIndex));
    for (int i = 0; i < count; ++i) {
        // Files are dealt round-robin over the hundred folders, so file 250 lands in d50.
        const std::string path = tree.path(folder + "/d" + std::to_string(i % 100) + "/f" + std::to_string(i));
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // Sizes cycle from 1 to 7 bytes. For 20000 files, 2857 full cycles of 28 bytes cover files
        // 0 to 19998, and file 19999 adds 1 byte, for a total of 79997.
        const std::size_t size = static_cast<std::size_t>(i % 7 + 1);
        // A failed open or short write marks the test failed but does not stop it, and the size is
        // still added to the returned total.
        if (fd < 0 || ::write(fd, bytes.data(), size) != static_cast<ssize_t>(size))
            ADD_FAILURE() << "cannot write " << path;
        ::close(fd);
        total += size;
    }
    return total;
}

// Formats with the same three-digit setting the size column is compared against, so expected and
// shown texts match exactly.
QString sizeText(std::uint64_t bytes) { return QString::fromStdString(dw::FormatSize(bytes, 3)); }

// Collects column 1, the size text, of each top-level row, top to bottom.
QStringList sizeColumn(const TempFilesPage& page)
{
    QStringList texts;
    for (int i = 0; i < page.list()->topLevelItemCount(); ++i)
        texts << page.list()->topLevelItem(i)->text(1);
    return texts;
}

}  // namespace

TEST(TempFilesCount, ThePageAnswersWhileALargeFolderIsCountedAndRefreshStartsAfresh)
{
    TempTree tree;
    const std::uint64_t temporary = writeMany(tree, "tmp", 20000) + 5000;
    tree.writeSized("system-tmp/big", 5000, 1);
    tree.writeSized("cache/app/blob", 1234, 2);

    TempFilesPage page;
    page.setEnvironment(environmentIn(tree));
    QSignalSpy counted(&page, &TempFilesPage::sizesCounted);
    page.show();

    // Shown with its rows before any folder has been walked.
    ASSERT_TRUE(page.isVisible());
    ASSERT_EQ(page.rows().size(), 2u);  // the cache, then the temporary files
    EXPECT_EQ(sizeColumn(page), (QStringList{kCounting, kCounting}));
    EXPECT_TRUE(page.isCounting());

    // The window's loop keeps turning while the worker walks.
    int ticksWhileCounting = 0;
    QTimer ticker;
    // A zero-interval timer fires on each pass of the event loop. Ticks counted while isCounting()
    // is true show that the loop kept running during the worker's walk.
    QObject::connect(&ticker, &QTimer::timeout, [&] { ticksWhileCounting += page.isCounting() ? 1 : 0; });
    ticker.start(0);
    // wait() runs the event loop for up to 120 seconds until sizesCounted is emitted.
    ASSERT_TRUE(counted.wait(120000));
    ticker.stop();
    EXPECT_GT(ticksWhileCounting, 0);
    EXPECT_FALSE(page.isCounting());
    // Row 1 is the temporary row, after the cache row, as the earlier row check shows.
    EXPECT_EQ(page.rows()[1].size, temporary);
    EXPECT_EQ(page.rows()[1].folderSizes, (std::vector<std::uint64_t>{temporary - 5000, 5000}));
    EXPECT_EQ(page.rows()[0].size, 1234u);
    EXPECT_EQ(sizeColumn(page), (QStringList{sizeText(1234), sizeText(temporary)}));

    // "Обновить" in the middle of a count drops it and counts again.
    counted.clear();
    // refresh() starts one count, and the click starts another after tmp/late is written. The
    // final size including those 100 bytes shows that the second count walked the tree again.
    page.refresh();
    tree.writeSized("tmp/late", 100, 3);
    findById<QPushButton>(&page, dw::ui::id::RefreshButton)->click();
    EXPECT_EQ(sizeColumn(page), (QStringList{kCounting, kCounting}));
    ASSERT_TRUE(counted.wait(120000));
    EXPECT_EQ(sizeColumn(page), (QStringList{sizeText(1234), sizeText(temporary + 100)}));
}

TEST(TempFilesCount, ResultsOfADroppedCountNeverReachTheList)
{
    TempTree tree;
    tree.writeSized("tmp/a", 10, 1);
    tree.writeSized("cache/b", 20, 2);
    TempFilesPage page;
    page.setEnvironment(environmentIn(tree));
    QSignalSpy counted(&page, &TempFilesPage::sizesCounted);
    page.refresh();
    // Small folders: the first count has most likely queued all it found by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    tree.writeSized("tmp/c", 300, 3);
    tree.writeSized("cache/d", 400, 4);
    // The second refresh comes while results the first count queued may still be waiting in the
    // event loop.
    page.refresh();

    QStringList seen;
    // Connected after both refreshes, so it sees every size text written into column 1 while the
    // queued events are delivered. A stale result from the first count would show up here.
    QObject::connect(page.list()->model(), &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& from, const QModelIndex&) {
                         if (from.column() == 1)
                             seen << from.data().toString();
                     });
    ASSERT_TRUE(counted.wait(20000));
    QApplication::processEvents();
    // A dropped count never emits sizesCounted, so exactly one signal arrives.
    EXPECT_EQ(counted.size(), 1);
    // Only the second count's totals appear, in row order: the cache row is 20 + 400 = 420 and the
    // temporary row is 10 + 300 = 310.
    EXPECT_EQ(seen, (QStringList{sizeText(420), sizeText(310)}));
}

TEST(TempFilesCount, ClosingThePageMidCountStopsTheWorker)
{
    TempTree tree;
    writeMany(tree, "tmp", 20000);
    {
        auto page = std::make_unique<TempFilesPage>();
        page->setEnvironment(environmentIn(tree));
        page->show();
        // The 20000-file tree keeps the worker busy, so the page is still counting when it is
        // destroyed.
        ASSERT_TRUE(page->isCounting());
        page.reset();
    }
    // Anything the worker queued for the page is gone with it.
    QApplication::processEvents();
}
