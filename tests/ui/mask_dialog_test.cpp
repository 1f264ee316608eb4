/*
 * Checks the mask editing dialog on its own and through the mask list editor. The dialog test
 * fills the fields directly and reads the result back through name() and patterns(). The list
 * tests queue scripted dialog answers before calling runCommand, because each command blocks in
 * the dialog's modal loop until a step closes it. Masks go in and out of the editor as single
 * "name\tpatterns" strings, so each expected list shows where a row was edited, added or removed.
 */
#include "list_commands_fixture.h"
#include "ui/settings/mask_dialog.h"
#include "ui/settings/mask_list_editor.h"

#include <QLabel>
#include <QLineEdit>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using dw::ui::findById;
using dw::ui::MaskDialog;
using dw::ui::MaskListEditor;
using Strings = std::vector<std::string>;
namespace id = dw::ui::id;

namespace {

// Looks a line edit up by its control id inside the given dialog; every caller uses the result at
// once, so both mask fields must exist.
QLineEdit* edit(QWidget* dialog, int editId) { return findById<QLineEdit>(dialog, editId); }

// A script step: fills the open mask dialog and presses OK.
dwtest::ModalScript::Step fillMask(const QString& name, const QString& patterns, QStringList* shown = nullptr)
{
    // The step is keyed on the mask dialog's id and captures by value, so it stays valid after
    // fillMask has returned and runs later, while the editor is blocked.
    return dwtest::onDialog(id::MaskDialog, [=](QWidget* dialog) {
        // Read before the fields are overwritten, so the caller sees what the editor put into the
        // dialog, not what the step types.
        if (shown)
            *shown = {edit(dialog, id::MaskNameEdit)->text(), edit(dialog, id::MaskPatternsEdit)->text()};
        edit(dialog, id::MaskNameEdit)->setText(name);
        edit(dialog, id::MaskPatternsEdit)->setText(patterns);
        // Pressing OK ends the modal loop, which lets the blocked runCommand go on and store the
        // row.
        findById<QPushButton>(dialog, id::Ok)->click();
    });
}

TEST(MaskDialog, ShowsItsFieldsAndTurnsATabInTheNameIntoASpace)
{
    MaskDialog dialog;
    dialog.setName(QStringLiteral("Старые"));
    dialog.setPatterns(QStringLiteral("*.old;*.bak"));
    dialog.show();
    EXPECT_EQ(dialog.objectName(), "112");
    EXPECT_EQ(dialog.windowTitle(), "Маска");
    QStringList labels;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        labels.push_back(label->text());
    EXPECT_EQ(labels, (QStringList{"Название:", "Маски файлов:"}));
    EXPECT_EQ(edit(&dialog, id::MaskNameEdit)->text(), "Старые");
    EXPECT_EQ(edit(&dialog, id::MaskPatternsEdit)->text(), "*.old;*.bak");
    EXPECT_EQ(findById<QPushButton>(&dialog, id::Cancel)->text(), "Отмена");

    // A tab in the name would split the stored "name\tpatterns" string in the wrong place, so the
    // accepted name must come back with a space instead.
    edit(&dialog, id::MaskNameEdit)->setText(QStringLiteral("a\tb"));
    // Empty patterns are still accepted; OK is not refused for them.
    edit(&dialog, id::MaskPatternsEdit)->clear();
    findById<QPushButton>(&dialog, id::Ok)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.name(), "a b");
    EXPECT_EQ(dialog.patterns(), "");
}

TEST(MaskDialog, CancelKeepsWhatTheCallerGave)
{
    MaskDialog dialog;
    dialog.setName(QStringLiteral("n"));
    dialog.show();
    edit(&dialog, id::MaskNameEdit)->setText(QStringLiteral("changed"));
    // After Cancel, name() returns what setName gave ("n"), not the "changed" text that was typed.
    findById<QPushButton>(&dialog, id::Cancel)->click();
    EXPECT_EQ(dialog.name(), "n");
}

class MaskListEditing : public ::testing::Test {
protected:
    MaskListEditing()
    {
        // Five rows, so the edited row has neighbours on both sides whose order can be checked.
        editor.setMasks({"A\t*.a", "B\t*.b", "C\t*.c", "D\t*.d", "E\t*.e"});
        editor.show();
    }
    // The commands act on the current item, so tests select rows through setCurrentItem.
    void select(int row) { editor.setCurrentItem(editor.topLevelItem(row)); }
    MaskListEditor editor;
};

TEST_F(MaskListEditing, EditingTheThirdOfFiveKeepsItThird)
{
    // Row 2 is "C\t*.c", the middle of the five.
    select(2);
    QStringList shown;
    // The script must exist before runCommand, since the command does not return until the dialog
    // is answered.
    dwtest::ModalScript script({fillMask(QStringLiteral("Сборка"), QStringLiteral("*.o;*.obj"), &shown)});
    editor.runCommand(id::CmdMaskEdit);
    EXPECT_TRUE(script.done());
    // The dialog opened with C's name and patterns, split at the tab.
    EXPECT_EQ(shown, (QStringList{"C", "*.c"}));
    // The edited row keeps index 2 rather than moving to the end or being sorted.
    EXPECT_EQ(editor.masks(), (Strings{"A\t*.a", "B\t*.b", "Сборка\t*.o;*.obj", "D\t*.d", "E\t*.e"}));
}

TEST_F(MaskListEditing, AddAppendsDeleteRemovesTheSelectedRowWithoutAsking)
{
    // An add with both fields empty is still stored, as the lone "\t" at the end of the list.
    dwtest::ModalScript script({fillMask(QString(), QString())});
    editor.runCommand(id::CmdMaskAdd);
    EXPECT_TRUE(script.done());
    // Row 1 is "B". No script step answers a question here, so the removal has to happen without
    // any confirmation.
    select(1);
    editor.runCommand(id::CmdMaskRemove);
    EXPECT_EQ(editor.masks(), (Strings{"A\t*.a", "C\t*.c", "D\t*.d", "E\t*.e", "\t"}));
}

TEST_F(MaskListEditing, DeleteKeyRemovesTheSelectedRowAndShiftF10OpensTheMenu)
{
    // Row 3 is "D", the row the Delete key removes.
    select(3);
    editor.setFocus();
    QTest::keyClick(&editor, Qt::Key_Delete);
    EXPECT_EQ(editor.masks(), (Strings{"A\t*.a", "B\t*.b", "C\t*.c", "E\t*.e"}));
    select(1);
    const dwtest::PopupSeen menu =
        dwtest::popupShownBy([&] { QTest::keyClick(&editor, Qt::Key_F10, Qt::ShiftModifier); });
    EXPECT_EQ(menu.name, "151");
    // Beside the selected row, not wherever the mouse happens to be.
    const QRect row = editor.visualItemRect(editor.topLevelItem(1));
    // The popup position is the selected row's bottom-left corner, mapped from viewport
    // coordinates to the screen.
    EXPECT_EQ(menu.at, editor.viewport()->mapToGlobal(row.bottomLeft()));
    EXPECT_EQ(editor.masks().size(), 4u) << "opening the menu changes nothing";
    // F10 alone is not the menu.
    EXPECT_TRUE(dwtest::popupShownBy([&] { QTest::keyClick(&editor, Qt::Key_F10); }).name.isEmpty());
}

TEST_F(MaskListEditing, WithNothingSelectedEditAndDeleteDoNothing)
{
    // Both the selection and the current item are cleared, so neither command can find a row to
    // act on.
    editor.clearSelection();
    editor.setCurrentItem(nullptr);
    // Any dialog would be rejected by the empty script; none may open.
    dwtest::ModalScript none({});
    editor.runCommand(id::CmdMaskEdit);
    editor.runCommand(id::CmdMaskRemove);
    EXPECT_EQ(editor.masks().size(), 5u);
}

TEST_F(MaskListEditing, ColumnsMenuAndAMaskWithoutATab)
{
    EXPECT_EQ(editor.objectName(), "265");
    EXPECT_EQ(editor.headerItem()->text(0), "Название маски");
    EXPECT_EQ(editor.headerItem()->text(1), "Маска");
    // The designed widths, never narrower than the column titles.
    EXPECT_GE(editor.columnWidth(0), 100);
    // sectionSizeHint is the width the header needs for the title, so this checks that the title
    // is not clipped.
    EXPECT_GE(editor.columnWidth(0), editor.header()->sectionSizeHint(0));
    EXPECT_GE(editor.columnWidth(1), 200);
    // buildMenu hands back a menu that the test owns, and the unique_ptr deletes it at the end of
    // the test.
    std::unique_ptr<QMenu> menu(editor.buildMenu());
    EXPECT_EQ(menu->objectName(), "151");
    QStringList items;
    for (QAction* action : menu->actions())
        items.push_back(action->objectName() + QLatin1Char(' ') + action->text());
    // Each entry is the action's object name and its text, in menu order.
    EXPECT_EQ(items, (QStringList{"32770 Добавить", "32773 Изменить", "32780 Удалить"}));

    // A mask with no tab is treated as patterns only: the name column stays empty and masks()
    // writes it back with a leading tab.
    editor.setMasks({"*.tmp;*.log"});
    EXPECT_EQ(editor.topLevelItem(0)->text(0), "");
    EXPECT_EQ(editor.topLevelItem(0)->text(1), "*.tmp;*.log");
    EXPECT_EQ(editor.masks(), Strings{"\t*.tmp;*.log"});
}

}  // namespace
