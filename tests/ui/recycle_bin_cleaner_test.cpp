// Emptying a Trash of thousands of items from the window: every item goes
// with its description, the space is told, and the window stays usable.
#include "engine/operations/operation_texts.h"
#include "support/temp_tree.h"
#include "ui/controls/ids.h"
#include "ui/controls/widget_ids.h"
#include "ui/tools/recycle_bin_cleaner.h"

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

using dwtest::TempTree;
using dw::ui::RecycleBinCleaner;

namespace {

// The blocks of everything below `folder`, not the folder itself.
std::uint64_t allocatedBelow(const std::string& folder)
{
    std::uint64_t bytes = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        struct stat st {};
        if (::lstat(entry.path().c_str(), &st) == 0)
            bytes += static_cast<std::uint64_t>(st.st_blocks) * 512u;
    }
    return bytes;
}

std::size_t entriesIn(const std::string& folder)
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

class ManyItems : public ::testing::Test {
protected:
    void fill(int items)
    {
        for (int i = 0; i < items; ++i) {
            const std::string name = "item-" + std::to_string(i);
            if (i % 10 == 0)
                tree.write("Trash/files/" + name + "/inner.txt", "folder item " + std::to_string(i));
            else
                tree.write("Trash/files/" + name, "file " + std::to_string(i));
            tree.write("Trash/info/" + name + ".trashinfo", "[Trash Info]\nPath=/x/" + name + "\n");
        }
    }
    TempTree tree;
    std::string trash = tree.mkdir("Trash");
    QWidget window;
    RecycleBinCleaner cleaner{&window};
    QStringList questions, notices;
};

TEST_F(ManyItems, ThreeThousandItemsAllGoAndTheFreedSpaceIsTold)
{
    fill(3000);
    const std::uint64_t expected = allocatedBelow(trash + "/files") + allocatedBelow(trash + "/info");
    cleaner.setTrashFolders({trash});
    cleaner.setQuestion([&](const QString& text) {
        questions << text;
        return true;
    });
    cleaner.setNotice([&](const QString& text) { notices << text; });
    cleaner.empty();
    EXPECT_EQ(questions, QStringList{QStringLiteral("Удалить безвозвратно все объекты из корзины (3000 шт.)?")});
    EXPECT_EQ(entriesIn(trash + "/files"), 0u);
    EXPECT_EQ(entriesIn(trash + "/info"), 0u);
    EXPECT_EQ(notices, QStringList{QString::fromStdString(dw::freedText(expected))});
    EXPECT_TRUE(window.isEnabled()) << "the progress window gives the window back";
}

TEST_F(ManyItems, CancelStillStopsBetweenItemsWhenTheWindowIsDrawnLessOften)
{
    fill(3000);
    cleaner.setTrashFolders({trash});
    cleaner.setQuestion([](const QString&) { return true; });
    cleaner.setNotice([&](const QString& text) { notices << text; });
    // Still less often than every item, but often enough that a fast disk
    // cannot empty it all between two looks at the button.
    cleaner.setPumpInterval(1);
    // Cancel once the bar shows that some items went; the clicks go on until
    // the emptying returns, so none is lost between two looks at the button.
    QTimer clicker;
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == QString::number(dw::ui::id::PumpedProgressDialog) && top->isVisible() &&
                dw::ui::findById<QProgressBar>(top, dw::ui::id::ProgressBar)->value() >= 200)
                dw::ui::findById<QPushButton>(top, dw::ui::id::Cancel)->click();
    });
    clicker.start(0);
    cleaner.empty();
    clicker.stop();
    const std::size_t files = entriesIn(trash + "/files");
    EXPECT_GT(files, 0u) << "the cancel was seen before the end";
    EXPECT_LT(files, 3000u) << "something went before the cancel";
    // What stays is whole: every file left keeps its description.
    for (const auto& entry : std::filesystem::directory_iterator(trash + "/files")) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(std::filesystem::exists(trash + "/info/" + name + ".trashinfo")) << name;
    }
}

}  // namespace
