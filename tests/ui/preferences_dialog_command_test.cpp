/*
 * Runs the preferences frame end to end, through editPreferences and through the main window's
 * buttons, with scripted steps that answer each modal frame. One step changes five of the six
 * pages and then presses OK or Cancel. The checks then compare the settings in memory and the
 * bytes of the ini file, or reload the file into a new SearchSettings. The main-window tests point
 * QSettings' user scope at a temporary folder, so the user settings file the window writes can be
 * checked there and is gone after the test.
 */
#include "preferences_fixture.h"
#include "ui/app/main_dialog.h"
#include "ui/controls/colour_picker.h"
#include "ui/results/results_list_ctrl.h"
#include "ui/results/results_page.h"
#include "ui/search/search_parameters_dialog.h"
#include "ui/settings/mask_list_editor.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <QStandardPaths>
#include <QToolButton>

#include <filesystem>

namespace {

using namespace dwtest;
using dw::platform::QSettingsStore;
using Strings = std::vector<std::string>;

// The frame run by the command, seen from a script step.
dw::ui::PreferencesDialog* frameOf(QWidget* window) { return static_cast<dw::ui::PreferencesDialog*>(window); }

// Picks the colour right of the current cell in a picker's popup.
void pickNextColour(dw::ui::CColourPicker* picker)
{
    // click opens the picker's popup; Right moves one cell and Return picks that cell, which
    // closes the popup.
    picker->click();
    pressKey(picker->popup(), Qt::Key_Right);
    pressKey(picker->popup(), Qt::Key_Return);
}

// Changes something on five of the six pages, as a user trying things would.
void changeEverything(QWidget* window)
{
    // The step is keyed on the preferences frame's id, so the window it gets is taken to be that
    // frame.
    dw::ui::PreferencesDialog* frame = frameOf(window);
    // Pages are shown one after another, as a user would switch between them, before their
    // controls are found and changed.
    frame->showPage(0);
    auto* masks = control<dw::ui::MaskListEditor>(frame, 117, id::MaskList);
    masks->setCurrentItem(masks->topLevelItem(0));
    // Removes the first default mask; the OK test checks that the removal survives a restart.
    masks->runCommand(id::CmdMaskRemove);
    frame->showPage(1);
    // Duplicates mode 2, read back after reload as fundDuplicatesMode.
    control<QSlider>(frame, 114, id::DuplicatesModeSlider)->setValue(2);
    frame->showPage(2);
    // Size 250, read back after reload as size.
    control<QLineEdit>(frame, 115, id::SizeEdit)->setText(QStringLiteral("250"));
    // The click turns findFiles off, which the reload shows as false.
    control<QCheckBox>(frame, 115, id::FindEmptyBox)->click();
    // Page 3 is skipped; it is the one page the script leaves alone.
    frame->showPage(4);
    pickNextColour(control<dw::ui::CColourPicker>(frame, 205, id::SysColorPicker));
    frame->showPage(5);
    // Turns the system delete function off, the low security level on and the cache off; after
    // reload these read as false, 0 and false.
    control<QCheckBox>(frame, 116, id::SystemDeleteBox)->click();
    control<QRadioButton>(frame, 116, id::SecurityLowRadio)->click();
    control<QCheckBox>(frame, 116, id::UseCacheBox)->click();
}

// A script step: changes every page of the open frame, then presses `button`.
ModalScript::Step changeAndPress(int button)
{
    // button is captured by value, since the step runs after changeAndPress has returned.
    return onDialog(id::PreferencesDialog, [button](QWidget* window) {
        changeEverything(window);
        dw::ui::findById<QPushButton>(window, button)->click();
    });
}

class PreferencesDialogCommand : public ::testing::Test {
protected:
    // Loading and then saving once creates the file with every value, and before keeps its exact
    // bytes for the Cancel test.
    PreferencesDialogCommand()
    {
        // A user who has saved once, so the file exists with every value.
        settings.load(store);
        settings.save(store);
        before = readFile(file);
    }
    dw::SearchSettings reload()
    {
        // A new store on the same path reads only what was written to disk, not what an earlier
        // store still holds in memory.
        auto fresh = QSettingsStore::fromIniFile(file);
        dw::SearchSettings loaded;
        loaded.load(fresh);
        return loaded;
    }

    // The declaration order matters: file needs temp, and store needs file, and members are built
    // in the order they are declared.
    TempTree temp;
    std::string file = temp.path("Quillbay/diskwright.conf");
    QSettingsStore store = QSettingsStore::fromIniFile(file);
    dw::SearchSettings settings;
    std::string before;
};

TEST_F(PreferencesDialogCommand, CancelAfterChangesOnSeveralPagesChangesNothingInMemoryOrOnDisk)
{
    const dw::SearchSettings original = settings;
    ModalScript script({changeAndPress(id::Cancel)});
    // editPreferences returns false when the frame is cancelled; it blocks until the scripted step
    // presses Cancel.
    EXPECT_FALSE(dw::ui::editPreferences(settings, store, nullptr));
    EXPECT_TRUE(script.done());
    // The file's bytes must be unchanged, so Cancel writes nothing at all.
    EXPECT_EQ(readFile(file), before);
    EXPECT_EQ(settings.masks, original.masks);
    EXPECT_EQ(settings.size, original.size);
    EXPECT_EQ(settings.fundDuplicatesMode, original.fundDuplicatesMode);
    EXPECT_EQ(settings.view.sysColor, original.view.sysColor);
    EXPECT_EQ(settings.useSystemDiskOperations, original.useSystemDiskOperations);
    EXPECT_EQ(settings.securityLevel, original.securityLevel);
    // Cache stays on in memory, although the script cleared its box before cancelling.
    EXPECT_TRUE(settings.useCache);
}

TEST_F(PreferencesDialogCommand, OkSavesTheChangesAndAFreshStartReadsThemBack)
{
    // A first start: nothing saved yet.
    file = temp.path("first/diskwright.conf");
    auto fresh = QSettingsStore::fromIniFile(file);
    dw::SearchSettings firstRun;
    firstRun.load(fresh);
    // Kept so that, after the restart, the test can show this mask is gone.
    const std::string firstMask = firstRun.masks.front();
    ModalScript script({changeAndPress(id::Ok)});
    // OK makes editPreferences return true and write the changes through fresh.
    EXPECT_TRUE(dw::ui::editPreferences(firstRun, fresh, nullptr));
    EXPECT_TRUE(script.done());

    // Saving writes FirstTime as 0; the default 1 would be returned if the key were missing.
    EXPECT_EQ(QSettingsStore::fromIniFile(file).readInt("General", "FirstTime", 1), 0);
    const dw::SearchSettings restarted = reload();
    EXPECT_EQ(restarted.size, 250u);
    EXPECT_FALSE(restarted.findFiles);
    EXPECT_EQ(restarted.fundDuplicatesMode, 2);
    // Red (cell 16) moved one cell right: "Light orange".
    EXPECT_EQ(restarted.view.sysColor, 0x5BADFFu);
    EXPECT_FALSE(restarted.useSystemDiskOperations);
    EXPECT_EQ(restarted.securityLevel, 0);
    EXPECT_FALSE(restarted.useCache);
    // The first default mask was deleted, and a restart does not bring it back.
    EXPECT_EQ(restarted.masks.size(), 1u);
    EXPECT_NE(restarted.masks.front(), firstMask);
    // Deleting a mask does not change the separate patterns setting.
    EXPECT_EQ(restarted.patterns, firstRun.patterns);
}

// The user's own settings file lives in a temporary folder for the test.
class PreferencesDialogMainWindow : public ::testing::Test {
protected:
    PreferencesDialogMainWindow()
    {
        // QSettings' native user scope is redirected to the temporary root, so the main window
        // saves under it.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(temp.root()));
    }
    ~PreferencesDialogMainWindow() override
    {
        // Puts the user scope back at the usual config location, so later tests do not write into
        // a deleted temporary folder.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    }
    // The main window's file is named after the executable and lies under the Quillbay folder of
    // the redirected path.
    std::string userFile() { return temp.path("Quillbay/" + dw::platform::executableBaseName() + ".conf"); }

    TempTree temp;
};

TEST_F(PreferencesDialogMainWindow, TheButtonOpensTheFrameAndOkRecoloursEveryListAtOnce)
{
    dw::ui::MainDialog window;
    window.show();
    // Checked against the new colour below, so the test proves there was a real change.
    const dw::Colour oldBack = window.settings().view.bkColor;
    ModalScript script({onDialog(id::PreferencesDialog, [](QWidget* frame) {
        frameOf(frame)->showPage(4);
        auto* back = control<dw::ui::CColourPicker>(frame, 205, id::BkColorPicker);
        // The colour is set straight on the picker rather than chosen through its popup.
        back->setColour(0x00FFFF);
        dw::ui::findById<QPushButton>(frame, id::Ok)->click();
    })});
    // The click blocks until the scripted step presses OK in the frame.
    dw::ui::findById<QToolButton>(&window, id::PreferencesButton)->click();
    EXPECT_TRUE(script.done());
    EXPECT_NE(oldBack, 0x00FFFFu);
    EXPECT_EQ(window.settings().view.bkColor, 0x00FFFFu);
    // Every result kind is checked, so all four lists must take the new colour at once, with no
    // restart.
    for (dw::ResultKind kind : {dw::ResultKind::ByMask, dw::ResultKind::BySize, dw::ResultKind::Duplicates,
                                dw::ResultKind::Old}) {
        dw::ui::ResultsListCtrl* list = window.page(kind)->list();
        EXPECT_EQ(list->appearance().bkColor, 0x00FFFFu);
        // The stored 0x00FFFF shows as QColor(255, 255, 0), so the low byte of a stored colour is
        // red and the high byte is blue.
        EXPECT_EQ(list->palette().color(QPalette::Base), QColor(255, 255, 0));
    }
    auto saved = QSettingsStore::fromIniFile(userFile());
    EXPECT_EQ(saved.readInt("General", "FirstTime", 1), 0);
    // The new background is saved as an integer under View/BkColor.
    EXPECT_EQ(saved.readInt("View", "BkColor", 0), 0x00FFFF);
}

TEST_F(PreferencesDialogMainWindow, TheSearchParametersButtonOpensTheFrameAboveIt)
{
    dw::ui::MainDialog window;
    window.show();
    // Captured by reference, so the steps can report back after newSearch returns.
    bool enabled = false;
    QString owner;
    ModalScript script({onDialog(id::SearchParametersDialog,
                                 [&](QWidget* dialog) {
                                     auto* button = dw::ui::findById<QPushButton>(dialog, id::PreferencesButton);
                                     enabled = button->isEnabled();
                                     // Clicked once this step is done, so the script sees the frame.
                                     QTimer::singleShot(0, button, &QPushButton::click);
                                 }),
                        onDialog(id::PreferencesDialog,
                                 [&](QWidget* frame) {
                                     // The frame's parent's object name shows which window owns
                                     // it; an empty string means it has no parent.
                                     owner = frame->parentWidget() ? frame->parentWidget()->objectName() : QString();
                                     dw::ui::findById<QPushButton>(frame, id::Cancel)->click();
                                 }),
                        onDialog(id::SearchParametersDialog, [](QWidget* dialog) {
                            // When the frame closes, the search dialog is still the active modal
                            // window, so a third step rejects it and newSearch can return.
                            static_cast<QDialog*>(dialog)->reject();
                        })});
    // newSearch blocks while the three steps run in order.
    window.newSearch();
    EXPECT_TRUE(script.done());
    EXPECT_TRUE(enabled);
    EXPECT_EQ(owner, "111");
    // Cancel wrote nothing.
    EXPECT_FALSE(std::filesystem::exists(userFile()));
}

}  // namespace
