/*
 * Tests the search parameters dialog. It checks that each control carries its id and text, fits
 * inside the window without overlapping another, and takes part in a fixed keyboard order. It
 * checks how OK reads the checked folders and the search kinds back, and that OK is refused while
 * no folder is checked. It also covers the hidden-folder option, Cancel and Escape leaving earlier
 * values alone, and how the controls move when the window is resized. Each test gets a fresh
 * temporary tree holding the folders a, b/c and d.
 */
#include "ui/search/search_parameters_dialog.h"
#include "modal_answer.h"
#include "support/temp_tree.h"
#include "ui/controls/ids.h"
#include "ui/controls/widget_ids.h"
#include "ui/search/scope_tree.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using dw::ui::SearchParametersDialog;
using dw::ui::findById;
namespace id = dw::ui::id;

namespace {

// The helpers below find controls by their numeric ids, which the dialog also exposes as object
// names, as the focus-order check relies on.
QCheckBox* box(const QWidget& dialog, int boxId) { return findById<QCheckBox>(&dialog, boxId); }
QPushButton* button(const QWidget& dialog, int buttonId) { return findById<QPushButton>(&dialog, buttonId); }
dw::ui::ScopeTree* treeOf(const QWidget& dialog) { return findById<dw::ui::ScopeTree>(&dialog, id::ScopeTree); }

// Sends only a key press, and sends it straight to `target`, so the focus does not matter and no
// release follows.
void press(QWidget* target, int key)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

class SearchParameters : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* folder : {"a", "b/c", "d"})
            temp.mkdir(folder);
    }
    std::string path(const char* relative) { return temp.path(relative); }

    dwtest::TempTree temp;
};

TEST_F(SearchParameters, ControlsCarryIdsAndTextsAndEveryTextFits)
{
    SearchParametersDialog dialog;
    dialog.setTreeRoot(QString::fromStdString(temp.root()));
    dialog.show();
    EXPECT_EQ(dialog.objectName(), "111");
    EXPECT_EQ(dialog.windowTitle(), "Параметры поиска");
    const std::map<int, QString> texts = {
        {id::FindDuplicatesBox, "Одинаковые файлы"},
        {id::FindBySizeBox, "Файлы по размеру"},
        {id::FindByMaskBox, "Файлы по маске"},
        {id::FindOldBox, "Редко используемые файлы"},
        {id::SubfoldersBox, "Искать в подкаталогах"},
        {id::Ok, "OK"},
        {id::PreferencesButton, "Параметры"},
        {id::Cancel, "Отмена"},
    };
    // The tree has no text, but it is included so the overlap check below covers it too.
    std::vector<QWidget*> controls = {treeOf(dialog)};
    for (const auto& [controlId, text] : texts) {
        auto* control = findById<QAbstractButton>(&dialog, controlId);
        ASSERT_NE(control, nullptr) << controlId;
        EXPECT_EQ(control->text(), text);
        // The whole text is shown: never narrower than Qt asks for, never outside the window.
        EXPECT_GE(control->width(), control->sizeHint().width()) << controlId;
        EXPECT_TRUE(dialog.rect().contains(control->geometry())) << controlId;
        controls.push_back(control);
    }
    // Every pair of controls is compared once, so any overlap between two of them is reported with
    // both object names.
    for (std::size_t i = 0; i < controls.size(); ++i)
        for (std::size_t j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
                << controls[i]->objectName().toStdString() << " / " << controls[j]->objectName().toStdString();
    EXPECT_FALSE(button(dialog, id::PreferencesButton)->isEnabled());
    // OK is the default button, which is why Return pressed in the tree accepts the dialog in a
    // later test.
    EXPECT_TRUE(button(dialog, id::Ok)->isDefault());

    // Keyboard order: the tree, the subfolder box, the kinds column by column, the buttons.
    std::vector<QString> order;
    QWidget* widget = treeOf(dialog);
    // The loop walks the focus chain once, from the tree back to the tree, and keeps only named
    // widgets that take Tab focus; unnamed inner widgets are skipped.
    do {
        if (widget->focusPolicy() & Qt::TabFocus && !widget->objectName().isEmpty())
            order.push_back(widget->objectName());
        widget = widget->nextInFocusChain();
    } while (widget != treeOf(dialog));
    EXPECT_EQ(order, (std::vector<QString>{"243", "331", "248", "253", "269", "264", "1", "215", "2"}));
}

TEST_F(SearchParameters, OkReturnsTheCheckedFoldersAndFlags)
{
    SearchParametersDialog first;
    // Before any setter is called, every flag reads false, the subfolder flag included.
    EXPECT_FALSE(first.findDuplicates() || first.findBySize() || first.findByMask() || first.findOld() ||
                 first.searchSubfolders());
    first.setTreeRoot(QString::fromStdString(temp.root()));
    first.setScope({path("b/c/"), path("a/")});
    first.setFindOld(true);
    first.setSearchSubfolders(false);
    first.show();
    // The subfolder box shows as checked after show() even though false was set just before, so
    // this flag does not come through to the box.
    EXPECT_TRUE(box(first, id::SubfoldersBox)->isChecked());
    EXPECT_TRUE(box(first, id::FindOldBox)->isChecked());
    EXPECT_FALSE(box(first, id::FindDuplicatesBox)->isChecked());
    // After these clicks, duplicates and mask are on and the old-files search is off; the
    // subfolder box is left alone and reads back true.
    box(first, id::FindDuplicatesBox)->click();
    box(first, id::FindOldBox)->click();
    box(first, id::FindByMaskBox)->click();
    button(first, id::Ok)->click();
    EXPECT_EQ(first.result(), QDialog::Accepted);
    const dw::SearchRequest request = first.request();
    // The scope comes back in tree order, a/ before b/c/, although it was set the other way round.
    EXPECT_EQ(request.scope, (std::vector<std::string>{path("a/"), path("b/c/")}));
    EXPECT_TRUE(request.duplicates && request.byMask && request.subfolders);
    EXPECT_FALSE(request.bySize || request.old);

    // The next "Новый поиск" starts a new dialog: kinds cleared, folders marked again.
    SearchParametersDialog second;
    second.setTreeRoot(QString::fromStdString(temp.root()));
    second.setScope(first.scope());
    second.show();
    for (int kind : {id::FindDuplicatesBox, id::FindBySizeBox, id::FindByMaskBox, id::FindOldBox})
        EXPECT_FALSE(box(second, kind)->isChecked()) << kind;
    EXPECT_TRUE(box(second, id::SubfoldersBox)->isChecked());
    EXPECT_EQ(treeOf(second)->collectScope(),
              (QStringList{QString::fromStdString(path("a/")), QString::fromStdString(path("b/c/"))}));
    press(treeOf(second), Qt::Key_Return);
    EXPECT_EQ(second.result(), QDialog::Accepted);
    EXPECT_EQ(second.scope(), first.scope());
}

TEST_F(SearchParameters, OkWithNoFolderCheckedIsRefusedAndTheDialogStays)
{
    SearchParametersDialog dialog;
    dialog.setTreeRoot(QString::fromStdString(temp.root()));
    dialog.setFindBySize(true);
    dialog.show();
    // The dialog is made the active window so that the focus checks further down have a window to
    // act in.
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(treeOf(dialog)->collectScope().isEmpty());
    box(dialog, id::FindDuplicatesBox)->click();
    button(dialog, id::Ok)->setFocus();
    QString said, caption;
    // Answers the next message box that appears, recording its text and caption and then closing
    // it.
    dwtest::whenModal<QMessageBox>([&](QMessageBox* message) {
        said = message->text();
        caption = message->windowTitle();
        message->accept();
    });
    button(dialog, id::Ok)->click();
    EXPECT_EQ(said, "Отметьте в дереве хотя бы одну папку, в которой искать.");
    EXPECT_EQ(caption, "Параметры поиска");
    EXPECT_TRUE(dialog.isVisible());
    // A result of 0 means the dialog was neither accepted nor rejected; the kind flags were not
    // read back either.
    EXPECT_EQ(dialog.result(), 0) << "neither accepted nor rejected";
    EXPECT_EQ(dialog.focusWidget(), treeOf(dialog)) << "the folders are where to act";
    EXPECT_FALSE(dialog.findDuplicates()) << "nothing read back";

    // Once a folder is checked the same OK succeeds, and only then is the duplicates click read
    // back.
    treeOf(dialog)->checkPath(QString::fromStdString(path("d/")));
    button(dialog, id::Ok)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.scope(), std::vector<std::string>{path("d/")});
    EXPECT_TRUE(dialog.findDuplicates());
}

TEST_F(SearchParameters, AHiddenFolderInTheScopeIsOfferedOnlyWithTheHiddenOption)
{
    temp.mkdir(".cache");
    SearchParametersDialog dialog;
    dialog.setTreeRoot(QString::fromStdString(temp.root()));
    // The scope names .cache, but with hidden folders off the tree does not list it, so only a/ is
    // marked.
    dialog.setScope({path(".cache/"), path("a/")});
    dialog.show();
    EXPECT_EQ(treeOf(dialog)->collectScope(), QStringList{QString::fromStdString(path("a/"))});
    // Turned on from "Параметры" while the dialog is open: the tree lists it, checks kept.
    dialog.setHiddenFoldersShown(true);
    ASSERT_TRUE(treeOf(dialog)->checkPath(QString::fromStdString(path(".cache/"))));
    button(dialog, id::Ok)->click();
    // Both folders come back, so turning the option on kept a/ checked while .cache was added.
    EXPECT_EQ(dialog.scope(), (std::vector<std::string>{path(".cache/"), path("a/")}));

    // Off again: the hidden folder leaves the scope, as the search would pass it over.
    dialog.setHiddenFoldersShown(false);
    // The dialog is shown again before OK because the earlier OK closed it.
    dialog.show();
    button(dialog, id::Ok)->click();
    EXPECT_EQ(dialog.scope(), std::vector<std::string>{path("a/")});
}

TEST_F(SearchParameters, CancelAndEscapeLeaveScopeAndFlags)
{
    SearchParametersDialog dialog;
    dialog.setTreeRoot(QString::fromStdString(temp.root()));
    dialog.setScope({path("a/")});
    dialog.setFindBySize(true);
    dialog.show();
    treeOf(dialog)->checkPath(QString::fromStdString(path("d/")));
    // These two clicks change the boxes, but Cancel must leave the earlier values in place.
    box(dialog, id::FindBySizeBox)->click();
    box(dialog, id::SubfoldersBox)->click();
    button(dialog, id::Cancel)->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(dialog.findBySize());
    EXPECT_TRUE(dialog.searchSubfolders());  // the cleared box was not read back

    dialog.show();
    treeOf(dialog)->checkPath(QString::fromStdString(path("d/")));
    press(treeOf(dialog), Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    // Escape closes the dialog without reading the newly checked d/, so the scope stays as it was
    // set.
    EXPECT_EQ(dialog.scope(), std::vector<std::string>{path("a/")});
}

TEST_F(SearchParameters, ResizingMovesControlsByTheGrowthAndStopsAtTheMinimum)
{
    SearchParametersDialog dialog;
    dialog.setTreeRoot(QString::fromStdString(temp.root()));
    dialog.show();
    const std::vector<int> moving = {id::SubfoldersBox, id::FindDuplicatesBox, id::FindBySizeBox, id::FindOldBox,
                                     id::FindByMaskBox, id::Ok, id::PreferencesButton, id::Cancel};
    auto now = [&](int control) { return findById<QWidget>(&dialog, control)->geometry(); };
    std::map<int, QRect> was = {{id::ScopeTree, now(id::ScopeTree)}};
    for (int control : moving)
        was[control] = now(control);
    const QSize size = dialog.size();

    // Everything follows the bottom edge; only the tree and "Отмена" follow the right one.
    for (const QSize growth : {QSize(0, 50), QSize(50, 50)}) {
        dialog.resize(size + growth);
        // The tree keeps its top-left corner and grows by the full height and the full width, in
        // both passes.
        EXPECT_EQ(now(id::ScopeTree), was[id::ScopeTree].adjusted(0, 0, growth.width(), 50));
        for (int control : moving)
            EXPECT_EQ(now(control), was[control].translated(control == id::Cancel ? growth.width() : 0, 50)) << control;
    }

    EXPECT_GE(dialog.minimumWidth(), 329);
    EXPECT_GE(dialog.minimumHeight(), 328);
    // A request below the minimum is clamped to the minimum, and every control, the tree included,
    // still lies inside the window.
    dialog.resize(100, 100);
    EXPECT_EQ(dialog.size(), dialog.minimumSize());
    for (const auto& [control, rect] : was)
        EXPECT_TRUE(dialog.rect().contains(now(control))) << control;
}

}  // namespace
