/*
 * Tests the column chooser dialog built over dw::columnTitles(). Each test shows a dialog, drives
 * its list through check states or key events sent straight to the widget, and then reads result()
 * and titles(). The first test checks the six rows, the single OK button and the layout, and saves
 * a screenshot. The others check which titles OK returns, and that Esc or close() give back the
 * full list whatever rows were unchecked.
 */
#include "ui/screenshots.h"
#include "ui/controls/column_chooser_dialog.h"
#include "engine/results/text_export.h"
#include "ui/controls/ids.h"
#include "ui/controls/widget_ids.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using dw::ui::ColumnChooserDialog;
using dw::ui::findById;
namespace id = dw::ui::id;
using Strings = std::vector<std::string>;

namespace {

// Looked up again on every call by control id rather than cached, so it always reflects the
// dialog's current children.
QListWidget* list(const QWidget& dialog) { return findById<QListWidget>(&dialog, id::ColumnList); }

void press(QWidget* target, int key)
{
    // A press with no modifiers. sendEvent delivers it synchronously, so its effect can be checked
    // on the very next line without running an event loop.
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

TEST(ColumnChooser, OffersEveryTitleCheckedAndHasOnlyOk)
{
    ColumnChooserDialog dialog(dw::columnTitles());
    dialog.show();
    EXPECT_EQ(dialog.objectName(), "204");
    EXPECT_EQ(dialog.windowTitle(), "Столбцы");
    ASSERT_NE(list(dialog), nullptr);
    ASSERT_EQ(list(dialog)->count(), 6);
    for (int row = 0; row < 6; ++row) {
        // Row order must match columnTitles() exactly, not just the set of titles.
        EXPECT_EQ(list(dialog)->item(row)->text().toStdString(), dw::columnTitles()[static_cast<std::size_t>(row)]);
        EXPECT_EQ(list(dialog)->item(row)->checkState(), Qt::Checked);
        // Every row in sight without scrolling.
        EXPECT_TRUE(list(dialog)->viewport()->rect().contains(list(dialog)->visualItemRect(list(dialog)->item(row))));
    }
    const QList<QPushButton*> buttons = dialog.findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0]->objectName(), "1");
    EXPECT_EQ(buttons[0]->text(), "OK");
    // Only containment in the dialog's rect is checked here, not the button's size.
    EXPECT_TRUE(dialog.rect().contains(buttons[0]->geometry()));
    dialog.grab().save(dwtest::screenshotPath(QStringLiteral("column_chooser.png")));
}

TEST(ColumnChooser, OkKeepsTheCheckedTitlesInOrder)
{
    ColumnChooserDialog dialog(dw::columnTitles());
    dialog.show();
    // Rows 1 and 4 are unchecked by hand and row 5 by Space, which leaves rows 0, 2 and 3; the
    // titles come back in list order.
    list(dialog)->item(1)->setCheckState(Qt::Unchecked);
    list(dialog)->item(4)->setCheckState(Qt::Unchecked);
    // Space toggles the current row from the keyboard.
    list(dialog)->setCurrentRow(5);
    press(list(dialog), Qt::Key_Space);
    // Return sent to the list must accept the dialog, as the next check shows.
    press(list(dialog), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.titles(), (Strings{"Имя файла", "Размер файла", "Размер на диске"}));
}

TEST(ColumnChooser, NoneCheckedGivesNoTitlesButEscOrCloseGiveAll)
{
    {
        ColumnChooserDialog dialog(dw::columnTitles());
        dialog.show();
        for (int row = 0; row < list(dialog)->count(); ++row)
            list(dialog)->item(row)->setCheckState(Qt::Unchecked);
        // OK with nothing checked gives an empty vector rather than falling back to every title.
        findById<QPushButton>(&dialog, id::Ok)->click();
        EXPECT_TRUE(dialog.titles().empty());
    }
    {
        ColumnChooserDialog dialog(dw::columnTitles());
        dialog.show();
        list(dialog)->item(0)->setCheckState(Qt::Unchecked);
        // Esc rejects, and titles() then ignores the unchecked row 0.
        press(list(dialog), Qt::Key_Escape);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(dialog.titles(), dw::columnTitles());
    }
    {
        ColumnChooserDialog dialog(dw::columnTitles());
        dialog.show();
        list(dialog)->item(0)->setCheckState(Qt::Unchecked);
        // close() sets no Accepted result, and it too gives back every title.
        dialog.close();
        EXPECT_EQ(dialog.titles(), dw::columnTitles());
    }
}

}  // namespace
