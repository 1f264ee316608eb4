// The check rules as the user meets them: real mouse clicks and key presses
// on a shown tree, so Qt's own toggling of the box is part of what is tested.
#include "ui/search/scope_tree.h"
#include "support/temp_tree.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <gtest/gtest.h>

#include <string>

using dw::ui::ScopeTree;

namespace {

// std::string path to QString.
QString q(const std::string& path) { return QString::fromStdString(path); }

// initViewItemOption is protected, so the helpers that find a part's place on screen live in a
// subclass.
class ClickableTree : public ScopeTree {
public:
    // Where the style draws the item's check box and its label.
    QPoint boxAt(QTreeWidgetItem* item) { return part(item, QStyle::SE_ItemViewItemCheckIndicator); }
    QPoint labelAt(QTreeWidgetItem* item) { return part(item, QStyle::SE_ItemViewItemText); }
    QPoint iconAt(QTreeWidgetItem* item) { return part(item, QStyle::SE_ItemViewItemDecoration); }

    // A press with the left button held, then a release with no button held, sent to the viewport,
    // so Qt's own item handling runs as it would for a real click.
    void click(const QPoint& at)
    {
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, viewport()->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(viewport(), &event);
        }
    }

    // Folder names in these trees are unique: "docs/a" is the item named "a".
    QTreeWidgetItem* item(const QString& relative)
    {
        // The last path segment is the item name; "" gives the root at top-level index 0.
        const QString name = relative.section('/', -1);
        // A recursive exact-name search; value(0) gives nullptr when nothing matches.
        return name.isEmpty() ? topLevelItem(0) : findItems(name, Qt::MatchExactly | Qt::MatchRecursive).value(0);
    }

private:
    QPoint part(QTreeWidgetItem* item, QStyle::SubElement element)
    {
        // Scrolled into view first, so visualItemRect is on screen and not empty.
        scrollToItem(item);
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.rect = visualItemRect(item);
        // Fills the option as the view does when painting, with check, text and icon present, so
        // the style places each part where it is drawn.
        option.features |= QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay |
                           QStyleOptionViewItem::HasDecoration;
        option.text = item->text(0);
        option.icon = item->icon(0);
        option.checkState = item->checkState(0);
        return style()->subElementRect(element, &option, this).center();
    }
};

class ScopeChecks : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Gives a root with docs (a, b), music and system (x).
        for (const char* folder : {"docs/a", "docs/b", "music", "system/x"})
            temp.mkdir(folder);
        tree.resize(400, 500);
        tree.fill(q(temp.root()));
        // Shown so that clicks reach a visible viewport with laid-out rows.
        tree.show();
    }

    Qt::CheckState state(const char* relative) { return tree.item(relative)->checkState(0); }
    // temp.path("docs/") keeps the trailing slash, matching what collectScope returns.
    QStringList scope(std::initializer_list<const char*> relatives)
    {
        QStringList paths;
        for (const char* relative : relatives)
            paths.push_back(q(temp.path(relative)));
        return paths;
    }

    dwtest::TempTree temp;
    ClickableTree tree;
};

TEST_F(ScopeChecks, BoxOfAFolderCoversItAndUncheckingOneChildKeepsItsSiblings)
{
    QTreeWidgetItem* docs = tree.item("docs");
    // Checking docs alone makes it the whole scope.
    tree.click(tree.boxAt(docs));
    EXPECT_EQ(tree.collectScope(), scope({"docs/"}));
    // Children shown under a checked folder come up checked.
    tree.expandItem(docs);
    EXPECT_EQ(state("docs/a"), Qt::Checked);
    EXPECT_EQ(state("docs/b"), Qt::Checked);

    // Checking the root folds the scope into the root alone.
    tree.click(tree.boxAt(tree.topLevelItem(0)));
    EXPECT_EQ(tree.collectScope(), scope({""}));
    // Unchecking a child of the checked root unchecks the root, and its remaining children take
    // its place in the scope.
    tree.click(tree.boxAt(tree.item("system")));
    EXPECT_EQ(state(""), Qt::Unchecked);
    EXPECT_EQ(state("system"), Qt::Unchecked);
    EXPECT_EQ(tree.collectScope(), scope({"docs/", "music/"}));

    // Space on the current folder follows the same rules.
    tree.setFocus();
    tree.setCurrentItem(tree.item("music"));
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(&tree, &space);
    // Space unchecks music, leaving only docs.
    EXPECT_EQ(tree.collectScope(), scope({"docs/"}));
}

TEST_F(ScopeChecks, ABoxSetsTheDirectChildrenOnly)
{
    tree.expandItem(tree.item("docs"));
    tree.expandItem(tree.item("system"));
    // The root's box checks its direct children, but not the expanded grandchildren; the scope is
    // still the root.
    tree.click(tree.boxAt(tree.topLevelItem(0)));
    for (const char* folder : {"", "docs", "music", "system"})
        EXPECT_EQ(state(folder), Qt::Checked) << folder;
    for (const char* deeper : {"docs/a", "docs/b", "system/x"})
        EXPECT_EQ(state(deeper), Qt::Unchecked) << deeper;
    EXPECT_EQ(tree.collectScope(), scope({""}));

    // Checking a grandchild unchecks its ancestors; the scope becomes docs/a plus the root's other
    // children, and docs/b drops out.
    tree.click(tree.boxAt(tree.item("docs/a")));
    for (const char* folder : {"", "docs"})
        EXPECT_EQ(state(folder), Qt::Unchecked) << folder;
    EXPECT_EQ(state("docs/a"), Qt::Checked);
    EXPECT_EQ(tree.collectScope(), scope({"docs/a/", "music/", "system/"}));

    // A box set on docs reaches a and b; cleared again, it clears both and leaves system/x alone.
    tree.click(tree.boxAt(tree.item("docs")));
    for (const char* folder : {"docs", "docs/a", "docs/b"})
        EXPECT_EQ(state(folder), Qt::Checked) << folder;
    EXPECT_EQ(tree.collectScope(), scope({"docs/", "music/", "system/"}));
    tree.click(tree.boxAt(tree.item("docs")));
    for (const char* folder : {"docs", "docs/a", "docs/b"})
        EXPECT_EQ(state(folder), Qt::Unchecked) << folder;
    EXPECT_EQ(state("system/x"), Qt::Unchecked);
}

TEST_F(ScopeChecks, ClickOnTheNameUnchecksAboveAndFlipsTheChildrenAgainstTheFolder)
{
    tree.click(tree.boxAt(tree.topLevelItem(0)));
    tree.expandItem(tree.item("docs"));  // opened under a checked folder: all checked
    // The name click selects docs, unchecks the root, keeps docs checked and turns its checked
    // children off, since docs itself covers them.
    tree.click(tree.labelAt(tree.item("docs")));
    EXPECT_EQ(tree.selectedPath(), q(temp.path("docs/")));
    EXPECT_EQ(state(""), Qt::Unchecked);
    EXPECT_EQ(state("docs"), Qt::Checked);
    EXPECT_EQ(state("docs/a"), Qt::Unchecked);
    EXPECT_EQ(state("docs/b"), Qt::Unchecked);
    EXPECT_EQ(state("music"), Qt::Checked);
    EXPECT_EQ(tree.collectScope(), scope({"docs/", "music/", "system/"}));

    // An unchecked folder's name gives its children boxes; its own stays empty.
    tree.click(tree.boxAt(tree.item("system")));
    tree.expandItem(tree.item("system"));
    ASSERT_EQ(state("system"), Qt::Unchecked);
    // The name of the unchecked system checks its child x.
    tree.click(tree.labelAt(tree.item("system")));
    EXPECT_EQ(state("system"), Qt::Unchecked);
    EXPECT_EQ(state("system/x"), Qt::Checked);
    EXPECT_EQ(tree.collectScope(), scope({"docs/", "music/", "system/x/"}));

    // Right of the name counts as the name.
    const QRect row = tree.visualItemRect(tree.item("music"));
    // Five pixels from the viewport's right edge is past the label, yet it checks and selects
    // music as a name click would.
    tree.click(QPoint(tree.viewport()->width() - 5, row.center().y()));
    EXPECT_EQ(state("music"), Qt::Checked);
    EXPECT_EQ(tree.selectedPath(), q(temp.path("music/")));
}

TEST_F(ScopeChecks, IconAndExpandButtonChangeNoBox)
{
    tree.click(tree.boxAt(tree.item("docs")));
    tree.expandItem(tree.item("docs"));
    QTreeWidgetItem* docs = tree.item("docs");
    // A click on the icon must not toggle any box.
    tree.click(tree.iconAt(docs));
    tree.collapseItem(docs);
    const QRect row = tree.visualItemRect(docs);
    // Half an indentation left of the row hits the expander; the item was just collapsed, so
    // isExpanded shows the click landed there.
    tree.click(QPoint(row.left() - tree.indentation() / 2, row.center().y()));
    EXPECT_TRUE(docs->isExpanded());
    for (const char* folder : {"docs", "docs/a", "docs/b"})
        EXPECT_EQ(state(folder), Qt::Checked) << folder;
    // Only docs was checked, so the root stays unchecked.
    EXPECT_EQ(state(""), Qt::Unchecked);
}

TEST_F(ScopeChecks, TheOpenFolderIconFollowsTheSelection)
{
    QTreeWidgetItem* docs = tree.item("docs");
    QTreeWidgetItem* music = tree.item("music");
    // The icon of an unselected folder, used as the closed icon.
    const qint64 closed = music->icon(0).cacheKey();
    // Selecting docs by its name gives it a different, open icon.
    tree.click(tree.labelAt(docs));
    const qint64 open = docs->icon(0).cacheKey();
    EXPECT_NE(open, closed);
    tree.expandItem(tree.item("system"));  // opening a folder does not change its icon
    EXPECT_EQ(tree.item("system")->icon(0).cacheKey(), closed);
    // Selecting music moves the open icon to music and gives docs the closed one back.
    tree.click(tree.labelAt(music));
    EXPECT_EQ(docs->icon(0).cacheKey(), closed);
    EXPECT_EQ(music->icon(0).cacheKey(), open);
}

}  // namespace
