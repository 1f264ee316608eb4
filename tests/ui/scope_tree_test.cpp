#include "ui/search/scope_tree.h"
#include "support/temp_tree.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

using dw::ui::ScopeTree;

namespace {

QString q(const std::string& path) { return QString::fromStdString(path); }

QStringList childNames(const QTreeWidgetItem* item)
{
    QStringList names;
    for (int i = 0; i < item->childCount(); ++i)
        names.push_back(ScopeTree::isPlaceholder(item->child(i)) ? QString("<placeholder>") : item->child(i)->text(0));
    return names;
}

// Returns the first direct child whose text matches `name` exactly, or nullptr; the callers
// dereference the result, so a missing name crashes the test rather than failing it.
QTreeWidgetItem* child(QTreeWidgetItem* item, const QString& name)
{
    for (int i = 0; i < item->childCount(); ++i)
        if (item->child(i)->text(0) == name)
            return item->child(i);
    return nullptr;
}

TEST(ScopeTree, RootFolderListsSubfoldersSortedAndOpensTheRestLazily)
{
    dwtest::TempTree temp;
    // "Alpha" and "alpha" differ only in case, and "gamma/inner" gives gamma a subfolder, so it is
    // the only folder here that can be opened.
    for (const char* folder : {"beta", "Alpha", "alpha", ".hidden", "gamma/inner", "Zeta"})
        temp.mkdir(folder);
    temp.write("file.txt", "x");
    // One link points to a folder and one to a file; the expected list below shows the folder link
    // but neither the file nor the link to it.
    ASSERT_EQ(::symlink(temp.path("gamma").c_str(), temp.path("linked").c_str()), 0);
    ASSERT_EQ(::symlink(temp.path("file.txt").c_str(), temp.path("filelink").c_str()), 0);

    ScopeTree tree;
    tree.setDotFoldersShown(true);
    tree.fill(q(temp.root()));
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    QTreeWidgetItem* top = tree.topLevelItem(0);
    EXPECT_EQ(tree.itemPath(top), q(temp.root()));
    // The expected order ignores case, with "Alpha" just ahead of "alpha" and "Zeta" last, and
    // puts the dot folder first.
    EXPECT_EQ(childNames(top), (QStringList{".hidden", "Alpha", "alpha", "beta", "gamma", "linked", "Zeta"}));
    QTreeWidgetItem* gamma = child(top, "gamma");
    // A folder with subfolders gets one placeholder child until it is opened; an empty folder such
    // as beta gets none, so it shows no expander.
    EXPECT_EQ(childNames(gamma), QStringList{"<placeholder>"});
    EXPECT_EQ(child(top, "beta")->childCount(), 0);

    temp.mkdir("gamma/Late/deeper");  // made after the fill: read when gamma opens
    tree.expandItem(gamma);
    EXPECT_EQ(childNames(gamma), (QStringList{"inner", "Late"}));
    EXPECT_EQ(childNames(child(gamma, "Late")), QStringList{"<placeholder>"});
    // Paths of inner items end with a slash; the top item's path is the root exactly as given to
    // fill().
    EXPECT_EQ(tree.itemPath(child(gamma, "Late")), q(temp.path("gamma/Late/")));
    // This folder is made after gamma was first opened, and it is still absent after collapsing
    // and reopening, so a folder's contents are read only on its first opening.
    temp.mkdir("gamma/after");
    tree.collapseItem(gamma);
    tree.expandItem(gamma);
    EXPECT_EQ(childNames(gamma), (QStringList{"inner", "Late"}));

    // A link to a folder is shown but never opened: it leads elsewhere.
    QTreeWidgetItem* linked = child(top, "linked");
    tree.expandItem(linked);
    EXPECT_EQ(linked->childCount(), 0);
    EXPECT_FALSE(tree.checkPath(q(temp.path("linked/inner/"))));
}

TEST(ScopeTree, WithoutRootShowsHomeThenDisksAndChecksPathsBelowEither)
{
    dwtest::TempTree homeTree;
    homeTree.mkdir("Data/Old");
    homeTree.mkdir("data");
    dwtest::TempTree elsewhere;  // not below home: reached through "/"
    elsewhere.mkdir("x/y");
    // HOME is swapped only around fill() and then restored, so the rest of the process sees the
    // real value.
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", homeTree.root().c_str());
    ScopeTree tree;
    tree.fill();
    qputenv("HOME", savedHome);

    ASSERT_GE(tree.topLevelItemCount(), 2);
    EXPECT_EQ(tree.itemPath(tree.topLevelItem(0)), q(homeTree.root()));
    EXPECT_EQ(tree.itemPath(tree.topLevelItem(1)), "/");
    QStringList paths;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        paths.push_back(tree.itemPath(tree.topLevelItem(i)));
        EXPECT_EQ(childNames(tree.topLevelItem(i)), QStringList{"<placeholder>"}) << paths.back().toStdString();
    }
    paths.removeDuplicates();
    // After duplicates are removed the count is unchanged, so no top-level entry repeats home or
    // the root.
    EXPECT_EQ(paths.size(), tree.topLevelItemCount());

    // checkPath opens each ancestor of the target, checks only the target itself, leaves the
    // ancestors unchecked, and selects the target with a trailing slash added.
    ASSERT_TRUE(tree.checkPath(q(homeTree.path("Data/Old"))));
    QTreeWidgetItem* dataItem = child(tree.topLevelItem(0), "Data");
    EXPECT_TRUE(dataItem->isExpanded());
    EXPECT_EQ(dataItem->checkState(0), Qt::Unchecked);
    EXPECT_EQ(tree.selectedPath(), q(homeTree.path("Data/Old/")));
    // A folder outside home is still found, through the "/" entry.
    ASSERT_TRUE(tree.checkPath(q(elsewhere.path("x/"))));
    EXPECT_EQ(tree.selectedPath(), q(elsewhere.path("x/")));
    // Names match exactly: "data" has no "Old" even though "Data" has.
    EXPECT_FALSE(tree.checkPath(q(homeTree.path("data/Old/"))));
    // A relative path matches no top-level entry and is refused.
    EXPECT_FALSE(tree.checkPath("relative/path/"));
    // Scope entries follow tree order, so the folder under home comes before the one reached
    // through "/".
    EXPECT_EQ(tree.collectScope(), (QStringList{q(homeTree.path("Data/Old/")), q(elsewhere.path("x/"))}));
}

TEST(ScopeTree, CollectScopeListsTopmostCheckedFoldersInTreeOrder)
{
    dwtest::TempTree temp;
    for (const char* folder : {"a/inner/deep", "b", "c/sub"})
        temp.mkdir(folder);
    ASSERT_EQ(::symlink(temp.path("c").c_str(), temp.path("link").c_str()), 0);
    ScopeTree tree;
    tree.fill(q(temp.root()));
    // The input mixes a/ with its own descendant a/inner/deep/, and includes a folder link and a
    // folder that does not exist. Only a/ remains of the first pair, the link is reported under
    // its own name, and the missing folder is dropped.
    tree.checkPaths({q(temp.path("c/sub/")), q(temp.path("a/inner/deep/")), q(temp.path("a/")),
                     q(temp.path("link/")), q(temp.path("missing/"))});
    const QStringList scope = tree.collectScope();
    // The result follows tree order (a, c/sub, link), not the order the paths were passed in.
    EXPECT_EQ(scope, (QStringList{q(temp.path("a/")), q(temp.path("c/sub/")), q(temp.path("link/"))}));

    // The folder chooser: no boxes, the selection is the answer.
    ScopeTree chooser(ScopeTree::Checks::Hidden);
    chooser.fill(q(temp.root()));
    EXPECT_TRUE(chooser.checkPath(q(temp.path("a/inner"))));
    EXPECT_EQ(chooser.selectedPath(), q(temp.path("a/inner/")));
    // In chooser mode no item carries check state data at all, rather than an unchecked state.
    EXPECT_FALSE(chooser.topLevelItem(0)->data(0, Qt::CheckStateRole).isValid());
}

// A checked box is what the search walks: dot folders are listed only when
// the search enters them, so no check state stands for a skipped folder.
TEST(ScopeTree, DotFoldersAreListedOnlyWhenTheSearchEntersThem)
{
    dwtest::TempTree temp;
    for (const char* folder : {".cache/fonts", "a", "b", "repo/.git"})
        temp.mkdir(folder);
    // The user checks the top folder, then unchecks "b".
    auto checkAllButB = [&](ScopeTree& tree) {
        QTreeWidgetItem* top = tree.topLevelItem(0);
        top->setCheckState(0, Qt::Checked);
        child(top, "b")->setCheckState(0, Qt::Unchecked);
        return tree.collectScope();
    };

    ScopeTree plain;
    plain.fill(q(temp.root()));
    QTreeWidgetItem* top = plain.topLevelItem(0);
    EXPECT_EQ(childNames(top), (QStringList{"a", "b", "repo"}));
    EXPECT_EQ(child(top, "repo")->childCount(), 0) << "its only subfolder is hidden: nothing to open";
    EXPECT_EQ(checkAllButB(plain), (QStringList{q(temp.path("a/")), q(temp.path("repo/"))}));
    // When dot folders are hidden, a path inside one cannot be checked.
    EXPECT_FALSE(plain.checkPath(q(temp.path(".cache/"))));
    EXPECT_EQ(plain.collectScope(), (QStringList{q(temp.path("a/")), q(temp.path("repo/"))}));

    ScopeTree withHidden;
    withHidden.setDotFoldersShown(true);
    withHidden.fill(q(temp.root()));
    top = withHidden.topLevelItem(0);
    EXPECT_EQ(childNames(top), (QStringList{".cache", "a", "b", "repo"}));
    // When dot folders are shown, repo gains a placeholder for its dot subfolder.
    EXPECT_EQ(childNames(child(top, "repo")), QStringList{"<placeholder>"});
    EXPECT_EQ(checkAllButB(withHidden),
              (QStringList{q(temp.path(".cache/")), q(temp.path("a/")), q(temp.path("repo/"))}));
    EXPECT_EQ(child(top, ".cache")->checkState(0), Qt::Checked);

    // The folder chooser picks any folder, hidden ones too.
    ScopeTree chooser(ScopeTree::Checks::Hidden);
    chooser.fill(q(temp.root()));
    // The chooser lists dot folders even though setDotFoldersShown was never called on it.
    EXPECT_EQ(childNames(chooser.topLevelItem(0)), (QStringList{".cache", "a", "b", "repo"}));
}

}  // namespace
