// The space page over real folders: the tree and the map follow each other,
// the map opens into folders and back, and a folder deleted from the page is
// the one chosen, after which the map drops it without a new walk.
#include "list_commands_fixture.h"
#include "screenshots.h"

#include "engine/operations/operation_texts.h"
#include "engine/space/space_mapper.h"
#include "ui/space/space_breadcrumb.h"
#include "ui/space/space_map_view.h"
#include "ui/space/space_page.h"
#include "ui/space/space_search_options.h"
#include "ui/space/space_tree_model.h"

#include <QContextMenuEvent>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

using namespace dwtest;
using dw::ui::SpacePage;
using dw::ui::SpaceTreeModel;

using dwtest::exists;

namespace {

constexpr std::uint32_t kNone = dw::SpaceTree::kNone;

class SpacePageTest : public ::testing::Test {
protected:
    SpacePageTest()
    {
        page.setSettings(&settings);
        page.setFolderStore(&folders);
        page.setUrlOpener([this](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
        page.resize(1100, 600);
        page.show();
    }

    // big/ (inner/ and nested/), middle/, small/, and an excluded folder.
    void buildAndShow()
    {
        tree.writeSized("big/inner/a.mp4", 400000, 1);
        tree.writeSized("big/inner/nested/b.mp4", 100000, 2);
        tree.writeSized("big/own.txt", 30000, 3);
        tree.writeSized("middle/m.png", 200000, 4);
        tree.writeSized("small/s.txt", 9000, 5);
        tree.writeSized("skipped/x.bin", 500000, 6);
        dw::SpaceOptions options;
        options.excluded = {tree.path("skipped/")};
        page.showTree(dw::mapFolder(tree.root(), options));
        QApplication::processEvents();
    }

    std::uint32_t node(const std::string& relative) const
    {
        const dw::SpaceTree& map = *page.tree();
        for (std::uint32_t i = 0; i < map.size(); ++i)
            if (map.path(i) == tree.path(relative) && !(map.node(i).flags & dw::kSpaceDetached))
                return i;
        return kNone;
    }
    std::uint32_t rootNode() const { return page.tree()->roots().front(); }

    QStringList namesUnder(const QModelIndex& parent) const
    {
        QStringList names;
        for (int row = 0; row < page.model()->rowCount(parent); ++row)
            names.push_back(page.model()->index(row, 0, parent).data().toString());
        return names;
    }

    QPoint centreOnMap(std::uint32_t folder) const { return page.map()->rectOf(folder).center(); }

    TempTree tree;
    dw::platform::QSettingsStore folders = dw::platform::QSettingsStore::fromIniFile(tree.path("recent.ini"));
    dw::SearchSettings settings;
    SpacePage page;
    std::vector<QUrl> opened;
};

}  // namespace

TEST_F(SpacePageTest, TreeListsBiggestFirstWithSharesAndFlaggedFoldersGreyed)
{
    buildAndShow();
    SpaceTreeModel* model = page.model();
    ASSERT_EQ(model->rowCount(), 1);
    const QModelIndex root = model->index(0, 0);
    EXPECT_EQ(root.data().toString(), q(tree.root().substr(0, tree.root().size() - 1)));
    // The excluded folder is the biggest on disk but counts nothing: it comes last.
    EXPECT_EQ(namesUnder(root), (QStringList{"big", "middle", "small", "skipped"}));
    const QModelIndex big = model->index(0, 0, root);
    const QModelIndex skipped = model->index(3, 0, root);
    const dw::SpaceNode& bigNode = page.tree()->node(node("big/"));
    EXPECT_EQ(model->index(0, SpaceTreeModel::SizeColumn, root).data().toString(), q(dw::FormatSize(bigNode.diskBytes)));
    EXPECT_EQ(model->index(0, SpaceTreeModel::FilesColumn, root).data().toString(), QStringLiteral("3"));
    const double share = model->index(0, SpaceTreeModel::ShareColumn, root).data(SpaceTreeModel::ShareRole).toDouble();
    EXPECT_NEAR(share, double(bigNode.diskBytes) / double(page.tree()->node(rootNode()).diskBytes), 1e-9);
    EXPECT_FALSE(model->index(0, SpaceTreeModel::NewestColumn, root).data().toString().isEmpty());
    EXPECT_EQ(model->index(3, SpaceTreeModel::SizeColumn, root).data().toString(), QStringLiteral("исключена"));
    EXPECT_TRUE(model->index(3, SpaceTreeModel::FilesColumn, root).data().toString().isEmpty());
    EXPECT_TRUE(skipped.data(Qt::ForegroundRole).isValid());
    EXPECT_FALSE(big.data(Qt::ForegroundRole).isValid());
    EXPECT_EQ(namesUnder(big), QStringList{"inner"});

    // An excluded folder is not deleted from here: the map never looked inside it.
    page.selectFolder(node("skipped/"));
    EXPECT_FALSE(page.command(id::CmdSpaceTrash)->isEnabled());
    EXPECT_FALSE(page.command(id::CmdDelete)->isEnabled());
    BoxSeen told;
    {
        ModalScript script({answerBox("OK", &told)});
        page.removeCurrent(false);
        EXPECT_TRUE(script.done());
    }
    EXPECT_TRUE(told.text.contains(QStringLiteral("исключена"))) << told.text.toStdString();
    EXPECT_TRUE(exists(tree.path("skipped/x.bin")));
}

TEST_F(SpacePageTest, TreeSelectionAndMapFrameFollowEachOther)
{
    buildAndShow();
    const std::uint32_t middle = node("middle/");
    page.selectFolder(middle);
    EXPECT_EQ(page.map()->highlighted(), middle);
    EXPECT_FALSE(page.map()->rectOf(middle).isEmpty());

    // A click on the map selects the deepest folder there in the tree, its parents opened.
    const std::uint32_t inner = node("big/inner/");
    ASSERT_FALSE(page.map()->rectOf(inner).isEmpty());
    const std::uint32_t nested = node("big/inner/nested/");
    QPoint spot = centreOnMap(inner);
    const QRect nestedRect = page.map()->rectOf(nested);
    if (nestedRect.contains(spot))  // a point of inner's own files, outside nested
        spot = QPoint(page.map()->rectOf(inner).left() + 1, page.map()->rectOf(inner).top() + 1);
    ASSERT_EQ(page.map()->folderAt(spot), inner);
    QTest::mouseClick(page.map(), Qt::LeftButton, {}, spot);
    EXPECT_EQ(page.currentFolder(), inner);
    EXPECT_TRUE(page.treeView()->isExpanded(page.model()->indexOf(node("big/"))));
    EXPECT_EQ(page.map()->highlighted(), inner);

    // Every name of the legend is shown whole beside the map.
    QApplication::processEvents();
    const auto labels = findById(&page, id::SpaceLegend)->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 15);  // the caption, and a swatch and a name for each of seven kinds
    for (const QLabel* label : labels) {
        if (!label->wordWrap() && label->pixmap().isNull()) {
            EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
        }
    }
    page.grab().save(screenshotPath(QStringLiteral("space_page.png")));
}

TEST_F(SpacePageTest, DoubleClickOpensIntoAFolderAndTheBreadcrumbGoesBack)
{
    buildAndShow();
    const std::uint32_t big = node("big/");
    const std::uint32_t middle = node("middle/");
    EXPECT_EQ(page.map()->top(), rootNode());
    QTest::mouseDClick(page.map(), Qt::LeftButton, {}, centreOnMap(middle));
    EXPECT_EQ(page.map()->top(), middle);
    // The map now shows middle alone, filling it.
    EXPECT_EQ(page.map()->rectOf(middle), page.map()->rect());
    EXPECT_TRUE(page.map()->rectOf(big).isEmpty());
    EXPECT_EQ(page.breadcrumb()->folders(), (std::vector<std::uint32_t>{rootNode(), middle}));
    EXPECT_EQ(page.currentFolder(), middle);

    // Selecting a folder outside what the map shows takes the map up to its parent.
    page.selectFolder(node("small/"));
    EXPECT_EQ(page.map()->top(), rootNode());
    // Each double click goes one level down towards the folder under the pointer.
    const std::uint32_t nested = node("big/inner/nested/");
    for (const char* level : {"big/", "big/inner/", "big/inner/nested/"}) {
        QTest::mouseDClick(page.map(), Qt::LeftButton, {}, centreOnMap(nested));
        EXPECT_EQ(page.map()->top(), node(level)) << level;
    }
    ASSERT_EQ(page.breadcrumb()->folders().size(), 4u);
    auto buttons = page.breadcrumb()->findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), 4);
    EXPECT_EQ(buttons[1]->text(), QStringLiteral("big"));
    buttons[1]->click();
    EXPECT_EQ(page.map()->top(), big);
    EXPECT_EQ(page.currentFolder(), big);
    EXPECT_EQ(page.map()->rectOf(big), page.map()->rect());
}

TEST_F(SpacePageTest, DeleteAsksWithTheSizeRemovesOnlyThatFolderAndTheMapFollows)
{
    buildAndShow();
    const std::uint32_t inner = node("big/inner/");
    const std::uint64_t innerBytes = page.tree()->node(inner).diskBytes;
    const std::uint64_t bigBefore = page.tree()->node(node("big/")).diskBytes;
    page.selectFolder(inner);

    // "Отмена" leaves everything.
    BoxSeen asked;
    {
        ModalScript script({answerBox("Отмена", &asked)});
        page.command(id::CmdDelete)->trigger();
        EXPECT_TRUE(script.done());
    }
    EXPECT_TRUE(asked.text.contains(q("«" + tree.path("big/inner") + "»"))) << asked.text.toStdString();
    EXPECT_TRUE(asked.text.contains(QStringLiteral("Освободится: ") + q(dw::sizeInWords(innerBytes)).replace(' ', QChar(0x00A0))));
    EXPECT_TRUE(exists(tree.path("big/inner/a.mp4")));

    for (bool ownDelete : {false, true}) {
        SCOPED_TRACE(ownDelete ? "the program's own delete" : "the system's delete");
        settings.useSystemDiskOperations = !ownDelete;
        if (ownDelete) {
            tree.writeSized("small/gone/g.bin", 1000, 7);
            page.showTree(dw::mapFolder(tree.root(), {}));
            page.selectFolder(node("small/gone/"));
        }
        const std::string target = ownDelete ? tree.path("small/gone") : tree.path("big/inner");
        BoxSeen told;
        ModalScript script({answerBox("Удалить"), answerBox("OK", &told)});
        page.command(id::CmdDelete)->trigger();
        EXPECT_TRUE(script.done());
        EXPECT_FALSE(exists(target));
        EXPECT_TRUE(told.text.startsWith(QStringLiteral("Удалено объектов: "))) << told.text.toStdString();
    }
    // Only the chosen folders went; the map of the second showing lost "gone" without a walk.
    EXPECT_TRUE(exists(tree.path("big/own.txt")));
    EXPECT_TRUE(exists(tree.path("small/s.txt")));
    EXPECT_EQ(node("small/gone/"), kNone);
    EXPECT_EQ(namesUnder(page.model()->indexOf(node("small/"))), QStringList{});
    for (const dw::SpaceCell& cell : page.map()->cells())
        EXPECT_FALSE(page.tree()->node(cell.node).flags & dw::kSpaceDetached);

    // The first deletion, shown again: detached ancestors' totals equal a fresh map's.
    page.showTree(dw::mapFolder(tree.root(), {}));
    EXPECT_EQ(page.tree()->node(node("big/")).diskBytes, bigBefore - innerBytes);

}

TEST_F(SpacePageTest, DetachedFolderUpdatesAncestorsAndTheOrderOfTheTree)
{
    buildAndShow();
    const QModelIndex root = page.model()->index(0, 0);
    ASSERT_EQ(namesUnder(root).front(), QStringLiteral("big"));
    const std::uint64_t rootBefore = page.tree()->node(rootNode()).diskBytes;
    const std::uint64_t innerBytes = page.tree()->node(node("big/inner/")).diskBytes;
    page.selectFolder(node("big/inner/"));
    settings.useSystemDiskOperations = false;
    ModalScript script({answerBox("Удалить"), answerBox("OK")});
    page.removeCurrent(false);
    ASSERT_TRUE(script.done());
    // big is now smaller than middle: the tree is biggest first again.
    EXPECT_EQ(namesUnder(page.model()->index(0, 0)), (QStringList{"middle", "big", "small", "skipped"}));
    EXPECT_EQ(page.tree()->node(rootNode()).diskBytes, rootBefore - innerBytes);
    EXPECT_EQ(page.model()->index(0, SpaceTreeModel::SizeColumn).data().toString(),
              q(dw::FormatSize(rootBefore - innerBytes)));
    // The selection stays on big's row wherever it went, and the map still frames a live folder.
    EXPECT_EQ(page.currentFolder(), node("big/"));
}

TEST_F(SpacePageTest, AFolderSwappedForALinkAfterTheMapIsNotFollowed)
{
    buildAndShow();
    page.selectFolder(node("middle/"));
    ASSERT_EQ(::rename(tree.path("middle").c_str(), tree.path("moved").c_str()), 0);
    ASSERT_EQ(::symlink(tree.path("small").c_str(), tree.path("middle").c_str()), 0);
    settings.useSystemDiskOperations = false;
    BoxSeen told;
    ModalScript script({answerBox("OK", &told)});
    page.removeCurrent(false);
    EXPECT_TRUE(script.done());
    // No question about deleting: the name holds something else now, and the map lets it go.
    EXPECT_EQ(told.text, q("Папки «" + tree.path("middle") + "» больше нет."));
    EXPECT_TRUE(exists(tree.path("middle")));
    EXPECT_TRUE(exists(tree.path("small/s.txt")));
    EXPECT_TRUE(exists(tree.path("moved/m.png")));
    EXPECT_EQ(node("middle/"), kNone);
}

TEST_F(SpacePageTest, AnotherFolderPutAtTheMappedPathIsNeverTaken)
{
    buildAndShow();
    page.selectFolder(node("middle/"));
    // The mapped folder moves away and a new real folder takes its name.
    ASSERT_EQ(::rename(tree.path("middle").c_str(), tree.path("moved").c_str()), 0);
    tree.writeSized("middle/new.png", 1000, 9);
    settings.useSystemDiskOperations = false;
    BoxSeen told;
    ModalScript script({answerBox("OK", &told)});
    page.removeCurrent(false);
    EXPECT_TRUE(script.done());
    EXPECT_EQ(told.text, q("На месте папки «" + tree.path("middle") +
                           "» теперь другая папка. Она не тронута; обновите карту, чтобы увидеть её."));
    EXPECT_TRUE(exists(tree.path("middle/new.png")));
    EXPECT_TRUE(exists(tree.path("moved/m.png")));
    EXPECT_EQ(node("middle/"), kNone);
}

namespace {

// A step: runs `meanwhile` once the question is open, then answers it.
ModalScript::Step whileAsked(std::function<void()> meanwhile, const QString& button, BoxSeen* seen)
{
    return [meanwhile = std::move(meanwhile), step = answerBox(button, seen), ran = false]() mutable {
        if (!QApplication::activeModalWidget())
            return false;
        if (!ran)
            meanwhile();
        ran = true;
        return step();
    };
}

}  // namespace

TEST_F(SpacePageTest, ADeleteTakesOnlyWhatTheQuestionCounted)
{
    buildAndShow();
    page.selectFolder(node("small/"));
    struct stat file {};
    struct stat folder {};
    ASSERT_EQ(::lstat(tree.path("small/s.txt").c_str(), &file), 0);
    ASSERT_EQ(::lstat(tree.path("small").c_str(), &folder), 0);
    settings.useSystemDiskOperations = false;
    BoxSeen asked, told;
    ModalScript script({whileAsked([&] { tree.writeSized("small/new.bin", 50000, 8); }, "Удалить", &asked),
                        answerBox("OK", &told)});
    page.removeCurrent(false);
    ASSERT_TRUE(script.done());
    // The question counted what the folder held; the newcomer stays, and so does its folder.
    const auto words = [](std::uint64_t bytes) { return q(dw::sizeInWords(bytes)).replace(' ', QChar(0x00A0)); };
    EXPECT_TRUE(asked.text.contains(QStringLiteral("Освободится: ") + words((file.st_blocks + folder.st_blocks) * 512)))
        << asked.text.toStdString();
    EXPECT_TRUE(dwtest::readFile(tree.path("small/new.bin")) == dwtest::makeBytes(50000, 8));
    EXPECT_FALSE(exists(tree.path("small/s.txt")));
    EXPECT_TRUE(told.text.startsWith(q("Папка «" + tree.path("small") + "» удалена не полностью"))) << told.text.toStdString();
    EXPECT_TRUE(told.text.contains(QStringLiteral("Освобождено: ") + words(file.st_blocks * 512))) << told.text.toStdString();
    EXPECT_NE(node("small/"), kNone);
}

TEST_F(SpacePageTest, AFolderSwappedWhileTheQuestionWaitsIsNotTouchedAndTheReportSaysSo)
{
    buildAndShow();
    page.selectFolder(node("middle/"));
    settings.useSystemDiskOperations = false;
    BoxSeen told;
    ModalScript script({whileAsked(
                            [&] {
                                ASSERT_EQ(::rename(tree.path("middle").c_str(), tree.path("moved").c_str()), 0);
                                tree.writeSized("middle/new.png", 1000, 9);
                            },
                            "Удалить", nullptr),
                        answerBox("OK", &told)});
    page.removeCurrent(false);
    ASSERT_TRUE(script.done());
    EXPECT_TRUE(told.text.startsWith(q("На месте папки «" + tree.path("middle") + "» теперь другая папка.")))
        << told.text.toStdString();
    EXPECT_FALSE(told.text.contains(QStringLiteral("удалена не полностью"))) << told.text.toStdString();
    EXPECT_TRUE(exists(tree.path("middle/new.png")));
    EXPECT_TRUE(exists(tree.path("moved/m.png")));
    EXPECT_EQ(node("middle/"), kNone);
}

TEST_F(SpacePageTest, EnterOpensTheFolderAndTheBrowseButtonMapsOneFolderOnAWorker)
{
    tree.writeSized("one/two/f.iso", 70000, 1);
    tree.writeSized("one/g.jpg", 7000, 2);
    tree.writeSized("one/kept-out/h.bin", 7000, 3);
    // Left out of all three lists with exclusions: shown as excluded, not counted.
    settings.duplicatesExcludeDirs = settings.maskExcludeDirs = settings.oldExcludeDirs = {tree.path("one/kept-out/")};
    QSignalSpy done(&page, &SpacePage::mappingFinished);
    page.mapFolderInBackground(tree.path("one"));
    EXPECT_TRUE(page.mapping() || done.count() == 1);
    ASSERT_TRUE(done.count() == 1 || done.wait(20000));
    ASSERT_NE(page.tree(), nullptr);
    ASSERT_EQ(page.tree()->roots().size(), 1u);
    EXPECT_EQ(page.tree()->path(rootNode()), tree.path("one/"));
    EXPECT_EQ(static_cast<dw::SpaceFileKind>(page.tree()->node(node("one/two/")).dominantKind),
              dw::SpaceFileKind::Archives);
    EXPECT_EQ(page.tree()->node(node("one/kept-out/")).flags, dw::kSpaceExcluded);
    EXPECT_EQ(page.tree()->node(rootNode()).files, 2u);
    page.selectFolder(node("one/two/"));
    page.treeView()->setFocus();
    QTest::keyClick(page.treeView(), Qt::Key_Return);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front(), QUrl::fromLocalFile(q(tree.path("one/two"))));

    // The context-menu key opens the folder's menu at its row (where the
    // window puts a key's menu for an item view), deleting offered.
    const QPoint row = page.treeView()->visualRect(page.treeView()->currentIndex()).center();
    QContextMenuEvent key(QContextMenuEvent::Keyboard, row, page.treeView()->viewport()->mapToGlobal(row));
    QApplication::sendEvent(page.treeView()->viewport(), &key);
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->objectName(), QString::number(id::SpaceMenu));
    EXPECT_EQ(page.currentFolder(), node("one/two/"));
    EXPECT_TRUE(page.command(id::CmdSpaceTrash)->isEnabled());
    popup->close();
}

namespace {

// GIO fixes the home Trash once per process: a Trash test runs itself again
// as a new process whose HOME is a temporary folder. True in that process,
// where the test goes on; the first one checks that it passed.
bool inProcessWithOwnHome(TempTree& tree)
{
    const char* const kChild = "DW_TEST_SPACE_TRASH_CHILD";
    if (qEnvironmentVariableIsSet(kChild))
        return true;
    const std::string home = tree.mkdir("home");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), q(home));
    environment.remove(QStringLiteral("XDG_DATA_HOME"));
    environment.insert(QLatin1String(kChild), q(tree.root()));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    child.start(QCoreApplication::applicationFilePath(),
                {QString("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())});
    EXPECT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    return false;
}

}  // namespace

TEST_F(SpacePageTest, TrashTakesTheChosenFolderOnly)
{
    if (!inProcessWithOwnHome(tree))
        return;
    buildAndShow();
    page.selectFolder(node("middle/"));
    BoxSeen asked, told;
    ModalScript script({answerBox("Удалить в корзину", &asked), answerBox("OK", &told)});
    QTest::keyClick(page.treeView(), Qt::Key_Delete);
    ASSERT_TRUE(script.done());
    EXPECT_TRUE(asked.text.startsWith(QStringLiteral("Переместить в корзину папку"))) << asked.text.toStdString();
    EXPECT_TRUE(told.text.startsWith(QStringLiteral("Перемещено в корзину объектов: 1"))) << told.text.toStdString();
    const std::string trash = qgetenv("HOME").toStdString() + "/.local/share/Trash/files/";
    EXPECT_TRUE(exists(trash + "middle/m.png"));
    EXPECT_FALSE(exists(tree.path("middle")));
    EXPECT_TRUE(exists(tree.path("big/own.txt")));
    EXPECT_TRUE(exists(tree.path("small/s.txt")));
    EXPECT_EQ(node("middle/"), kNone);
    EXPECT_EQ(namesUnder(page.model()->index(0, 0)), (QStringList{"big", "small", "skipped"}));
}

TEST_F(SpacePageTest, TheTrashLeavesAFolderThatGainedAFileWhileAskedAndSaysSo)
{
    if (!inProcessWithOwnHome(tree))
        return;
    buildAndShow();
    page.selectFolder(node("middle/"));
    BoxSeen told;
    ModalScript script({whileAsked([&] { tree.writeSized("middle/new.bin", 44000, 3); }, "Удалить в корзину", nullptr),
                        answerBox("OK", &told)});
    QTest::keyClick(page.treeView(), Qt::Key_Delete);
    ASSERT_TRUE(script.done());
    // The Trash takes a folder whole: not with a file the question never counted.
    EXPECT_EQ(told.text, q("Папка «" + tree.path("middle") +
                           "» не тронута: пока шёл вопрос, её содержимое изменилось. Обновите карту, чтобы увидеть его."));
    EXPECT_TRUE(exists(tree.path("middle/m.png")));
    EXPECT_TRUE(exists(tree.path("middle/new.bin")));
    EXPECT_FALSE(exists(qgetenv("HOME").toStdString() + "/.local/share/Trash/files/middle"));
    EXPECT_NE(node("middle/"), kNone);
}

// A folder shows as excluded only when every list the search fills leaves it out.
TEST(SpaceSearchOptions, ExcludedOnlyWhereEveryListThatRunsLeavesTheFolderOut)
{
    TempTree tree;
    dw::SearchSettings settings;
    settings.duplicatesExcludeDirs = {tree.mkdir("a") + "/", tree.mkdir("b") + "/"};
    settings.maskExcludeDirs = {tree.path("a/")};
    settings.oldExcludeDirs = {tree.root()};
    dw::SearchRequest request;
    request.byMask = request.old = request.bySize = false;
    EXPECT_EQ(dw::ui::spaceOptionsFor(settings, request).excluded, (Paths{tree.path("a/"), tree.path("b/")}));
    request.byMask = true;
    EXPECT_EQ(dw::ui::spaceOptionsFor(settings, request).excluded, Paths{tree.path("a/")});
    request.old = true;  // the whole scope left out of the old files does not add it
    EXPECT_EQ(dw::ui::spaceOptionsFor(settings, request).excluded, Paths{tree.path("a/")});
    request.bySize = true;  // the size list has no exclusions
    EXPECT_TRUE(dw::ui::spaceOptionsFor(settings, request).excluded.empty());
    EXPECT_TRUE(dw::ui::spaceOptionsFor(settings, request).oneFileSystem);
}
