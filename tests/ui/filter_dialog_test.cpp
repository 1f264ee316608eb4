/*
 * Tests the filter dialog, which takes a FilterRequest through setRequest, lets the user change it
 * and gives it back from request(). The fixture builds one dialog over an INI-backed
 * QSettingsStore in a temporary tree, and each test prefills it before show(). The tests then
 * drive the radio buttons, check boxes, edits and key events, and read result() and request(). The
 * "..." button opens the folder chooser modally, which blocks the click, so WhenChooserOpens polls
 * on a timer to act on that window from inside its nested event loop. Button texts are compared
 * with '&' removed, and the focus chain is walked to check keyboard order.
 */
#include "ui/screenshots.h"
#include "ui/controls/filter_dialog.h"
#include "platform/qsettings_store.h"
#include "support/temp_tree.h"
#include "ui/controls/ids.h"
#include "ui/controls/widget_ids.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

using dw::FilterAction;
using dw::FilterRequest;
using dw::platform::QSettingsStore;
using dw::ui::FilterDialog;
using dw::ui::findById;
namespace id = dw::ui::id;

namespace {

// fromStdString reads the bytes as UTF-8, so Cyrillic paths compare equal to the widget texts.
QString q(const std::string& text) { return QString::fromStdString(text); }

// Runs `act` on the folder chooser as soon as it is open (it runs modally).
class WhenChooserOpens {
public:
    // Polls every 5 ms because the chooser's modal loop blocks the test's click until the chooser
    // closes; the lambda runs inside that loop. The guard must therefore exist before the click
    // that opens the chooser.
    explicit WhenChooserOpens(std::function<void(QWidget*)> act) : act_(std::move(act))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                // Visibility is also required, so a hidden top-level widget with the same name is
                // skipped.
                if (window->objectName() == "110" && window->isVisible()) {
                    // Stopped before acting so the action runs once even while the window is still
                    // visible on later ticks.
                    timer_.stop();
                    act_(window);
                    return;
                }
            }
        });
        timer_.start(5);
    }

private:
    std::function<void(QWidget*)> act_;
    // Owned by the guard, so polling ends when the guard goes out of scope at the end of its
    // block.
    QTimer timer_;
};

class FilterDialogTest : public ::testing::Test {
protected:
    template <typename W>
    W* control(int controlId)
    {
        // Finds a child of the fixture's dialog by control id, typed as W.
        return findById<W>(&dialog, controlId);
    }
    QRadioButton* radio(int controlId) { return control<QRadioButton>(controlId); }
    QCheckBox* box(int controlId) { return control<QCheckBox>(controlId); }
    QLineEdit* edit(int controlId) { return control<QLineEdit>(controlId); }
    QPushButton* button(int controlId) { return control<QPushButton>(controlId); }

    // Members initialise in declaration order, so the temporary folder exists before the store
    // opens its INI file, and the store exists before the dialog that takes it.
    dwtest::TempTree temp;
    QSettingsStore store = QSettingsStore::fromIniFile(temp.path("diskwright.ini"));
    FilterDialog dialog{store};
};

TEST_F(FilterDialogTest, ControlsCarryIdsAndTextsAndTheEditsFollowTheirBoxes)
{
    FilterRequest prefill;
    prefill.folderText = "/home/u/Загрузки/отчёт.tmp";
    prefill.maskText = "*.tmp";
    dialog.setRequest(prefill);
    dialog.show();
    EXPECT_EQ(dialog.objectName(), "126");
    EXPECT_EQ(dialog.windowTitle(), "Фильтр");
    // The '&' only marks the Alt+letter key.
    const std::map<int, QString> texts = {
        {id::FilterMark, "Отметить"},
        {id::FilterClear, "Очистить"},
        {id::FilterRemove, "Удалить из списка"},
        {id::FilterRemoveExcept, "Удалить из списка все за исключением"},
        {id::FilterByFolder, "Содержищиеся в каталоге"},
        {id::FilterChooseFolder, "..."},
        {id::FilterByMask, "По маске"},
        {id::Ok, "OK"},
        {id::Cancel, "Отмена"},
    };
    for (const auto& [controlId, text] : texts) {
        // Taken as QAbstractButton, which covers the radios, check boxes and push buttons in the
        // map alike.
        auto* widget = control<QAbstractButton>(controlId);
        ASSERT_NE(widget, nullptr) << controlId;
        EXPECT_EQ(widget->text().remove('&'), text) << controlId;
        // "..." is narrower than a standard button, but its text fits.
        const int needed = controlId == id::FilterChooseFolder
                               ? widget->fontMetrics().horizontalAdvance(text) + 8
                               : widget->sizeHint().width();
        EXPECT_GE(widget->width(), needed) << controlId;
        EXPECT_TRUE(dialog.rect().contains(widget->geometry())) << controlId;
    }
    EXPECT_TRUE(button(id::Ok)->isDefault());

    // The prefill sets only texts, so Mark is chosen and both conditions are off, while the edits
    // still show the prefilled texts.
    EXPECT_TRUE(radio(id::FilterMark)->isChecked());
    EXPECT_FALSE(box(id::FilterByFolder)->isChecked());
    EXPECT_FALSE(box(id::FilterByMask)->isChecked());
    EXPECT_EQ(edit(id::FilterFolderEdit)->text(), "/home/u/Загрузки/отчёт.tmp");
    EXPECT_EQ(edit(id::FilterMaskEdit)->text(), "*.tmp");
    // Folder edit, "...", mask edit.
    auto enabled = [&] {
        return std::make_tuple(edit(id::FilterFolderEdit)->isEnabled(), button(id::FilterChooseFolder)->isEnabled(),
                               edit(id::FilterMaskEdit)->isEnabled());
    };
    // Each edit (and "..." with the folder edit) is enabled only while its own box is checked,
    // independently of the other box.
    EXPECT_EQ(enabled(), std::make_tuple(false, false, false));
    box(id::FilterByFolder)->click();
    EXPECT_EQ(enabled(), std::make_tuple(true, true, false));
    box(id::FilterByMask)->click();
    EXPECT_EQ(enabled(), std::make_tuple(true, true, true));
    dialog.grab().save(dwtest::screenshotPath(QStringLiteral("filter_dialog.png")));
    box(id::FilterByFolder)->click();
    EXPECT_EQ(enabled(), std::make_tuple(false, false, true));

    // Keyboard order: the actions, the folder condition, the mask condition, the buttons.
    box(id::FilterByFolder)->click();
    // Walks nextInFocusChain once round from the Mark radio. It keeps only enabled widgets that
    // take Tab focus and have an object name; both boxes are on at this point, so their edits
    // count.
    std::vector<QString> order;
    QWidget* widget = radio(id::FilterMark);
    do {
        if (widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus) && !widget->objectName().isEmpty())
            order.push_back(widget->objectName());
        widget = widget->nextInFocusChain();
    } while (widget != radio(id::FilterMark));
    // The comparison is on the whole sequence, so a missing or extra tab stop fails just as a
    // reordering does.
    EXPECT_EQ(order, (std::vector<QString>{"279", "278", "276", "277", "217", "273", "200", "229", "252", "1", "2"}));
}

TEST_F(FilterDialogTest, OkReturnsTheChosenActionAndConditions)
{
    const std::map<int, FilterAction> actions = {
        {id::FilterMark, FilterAction::Mark},
        {id::FilterClear, FilterAction::Clear},
        {id::FilterRemove, FilterAction::Remove},
        {id::FilterRemoveExcept, FilterAction::RemoveExcept},
    };
    for (const auto& [radioId, action] : actions) {
        // A fresh dialog per action, so no choice carries over from the previous iteration; all of
        // them share the fixture's store.
        FilterDialog fresh(store);
        fresh.setRequest(FilterRequest{});
        fresh.show();
        findById<QRadioButton>(&fresh, radioId)->click();
        findById<QCheckBox>(&fresh, id::FilterByMask)->click();
        // The mask text comes back untouched, quotes and inner semicolon included.
        findById<QLineEdit>(&fresh, id::FilterMaskEdit)->setText("*.txt;\"a;b\"");
        findById<QPushButton>(&fresh, id::Ok)->click();
        EXPECT_EQ(fresh.result(), QDialog::Accepted);
        const FilterRequest& request = fresh.request();
        EXPECT_EQ(request.action, action) << radioId;
        // byFolder stays false because the folder box was never clicked on an empty request.
        EXPECT_FALSE(request.byFolder);
        EXPECT_TRUE(request.byMask);
        EXPECT_EQ(request.maskText, "*.txt;\"a;b\"");
    }

    // Enter in a field is OK; the folder text comes back even with its box off.
    FilterRequest prefill;
    prefill.folderText = "/data/Фото/";
    prefill.maskText = "*";
    dialog.setRequest(prefill);
    dialog.show();
    // The box is turned on to enable the edit, the text is changed, and the box is turned off
    // again; the edited text must still come back in request().
    box(id::FilterByFolder)->click();
    edit(id::FilterFolderEdit)->setText("/data/Фото/2023/");
    box(id::FilterByFolder)->click();
    box(id::FilterByMask)->click();
    // Focus is put in the mask edit so the Return comes from a text field rather than from a
    // button.
    edit(id::FilterMaskEdit)->setFocus();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(edit(id::FilterMaskEdit), &enter);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.request().action, FilterAction::Mark);
    EXPECT_FALSE(dialog.request().byFolder);
    EXPECT_EQ(dialog.request().folderText, "/data/Фото/2023/");
    EXPECT_TRUE(dialog.request().byMask);
    // The mask edit keeps its prefilled "*" because it was only given focus.
    EXPECT_EQ(dialog.request().maskText, "*");
}

TEST_F(FilterDialogTest, TheDotsButtonPicksTheFolderWithTheChooser)
{
    temp.mkdir("photos/2023");
    const std::string file = temp.write("photos/2023/img.jpg", "x");
    FilterRequest prefill;
    prefill.byFolder = true;
    // The prefill is a file's path, so the chooser has to start from the file's folder.
    prefill.folderText = file;
    dialog.setRequest(prefill);
    dialog.show();

    // The chooser opens at the folder of the prefilled file; Cancel keeps the text.
    QString openedAt;
    {
        // Built before the click so its timer is running when the chooser's modal loop starts; the
        // braces end it once the click returns.
        WhenChooserOpens cancel([&](QWidget* chooser) {
            openedAt = findById<QComboBox>(chooser, id::FolderCombo)->currentText();
            findById<QPushButton>(chooser, id::Cancel)->click();
        });
        button(id::FilterChooseFolder)->click();
    }
    // The folder the chooser opened at carries a trailing slash.
    EXPECT_EQ(openedAt, q(temp.path("photos/2023/")));
    EXPECT_EQ(edit(id::FilterFolderEdit)->text(), q(file));

    {
        WhenChooserOpens choose([&](QWidget* chooser) {
            // Typed without a trailing slash; the edit must receive the path with one added.
            findById<QComboBox>(chooser, id::FolderCombo)->setEditText(q(temp.path("photos")));
            findById<QPushButton>(chooser, id::Ok)->click();
        });
        button(id::FilterChooseFolder)->click();
    }
    EXPECT_EQ(edit(id::FilterFolderEdit)->text(), q(temp.path("photos/")));

    // Cancel leaves the request as it was given.
    radio(id::FilterRemove)->click();
    // After Cancel, request() still holds the prefilled action and folder text, not the Remove
    // choice or the folder picked above.
    button(id::Cancel)->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.request().action, FilterAction::Mark);
    EXPECT_EQ(dialog.request().folderText, file);
}

}  // namespace
