/*
 * Tests each page of the preferences frame through the PreferencesTest fixture. A test sets fields
 * of settings, calls open(), shows a page by index and finds controls with at<T>(page id, control
 * id). It then presses ok() and reads what the pages kept from pages. Several tests check how
 * controls are switched on and off, such as size fields behind their box, the paired day and month
 * fields behind their radios, and the recycle bin behind system delete. They also check how the
 * day and month spins wrap, and how an out-of-range age or a bad kept folder keeps the frame open
 * on the faulty page with a message box. The exclusions fixture adds real temporary folders and
 * answers the folder chooser with scripted steps, so that adding, editing and refusing folders can
 * be checked in both of page 114's lists.
 */
#include "preferences_fixture.h"
#include "ui/controls/colour_picker.h"
#include "ui/controls/ui_texts.h"
#include "ui/settings/exclude_list_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

namespace {

using namespace dwtest;
using Strings = std::vector<std::string>;

using PreferencesDialogPages = PreferencesTest;

// Collects the text of every QLabel under the page, nested ones included, so a test can check
// captions without knowing the layout.
QStringList labelsOf(const QWidget* page)
{
    QStringList texts;
    for (const QLabel* label : page->findChildren<QLabel*>())
        texts.push_back(label->text());
    return texts;
}

TEST_F(PreferencesDialogPages, SizeControlsFollowTheirCheckBoxYetKeepTheirValues)
{
    settings.bySize = true;
    // lessThen 0 must select combo index 0, the ">" entry.
    settings.lessThen = 0;
    settings.size = 1500;
    open();
    QWidget* page = show(2);
    auto* bySize = at<QCheckBox>(115, id::BySizeBox);
    auto* combo = at<QComboBox>(115, id::SizeCompareCombo);
    auto* edit = at<QLineEdit>(115, id::SizeEdit);
    EXPECT_EQ(at<QCheckBox>(115, id::FindEmptyBox)->text(), "Искать пустые файлы");
    EXPECT_EQ(bySize->text(), "Искать файлы размером");
    EXPECT_EQ(combo->itemText(0), ">");
    EXPECT_EQ(combo->itemText(1), "<");
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(edit->text(), "1500");
    // The unit is a separate label beside the edit, not part of the edit's text.
    EXPECT_TRUE(labelsOf(page).contains("KB"));
    EXPECT_TRUE(combo->isEnabled() && edit->isEnabled());

    // Unchecking only disables the compare combo and the size edit; their values stay for when the
    // box is checked again.
    bySize->click();
    EXPECT_FALSE(combo->isEnabled());
    EXPECT_FALSE(edit->isEnabled());
    bySize->click();
    EXPECT_TRUE(combo->isEnabled() && edit->isEnabled());
    // The third click leaves the box unchecked, yet the 1500 is still kept after OK.
    bySize->click();
    // Clicking this box turns findFiles off, as the check after OK shows.
    at<QCheckBox>(115, id::FindEmptyBox)->click();
    auto* emptyFolders = at<QCheckBox>(115, id::FindEmptyFoldersBox);
    EXPECT_EQ(emptyFolders->text(), "Искать пустые папки");
    // With nothing set in settings, the empty folders box starts unchecked.
    EXPECT_FALSE(emptyFolders->isChecked());
    emptyFolders->click();
    ok();
    EXPECT_FALSE(pages->size.bySize);
    EXPECT_FALSE(pages->size.findFiles);
    EXPECT_TRUE(pages->size.findEmptyFolders);
    EXPECT_EQ(pages->size.lessThen, 0);
    EXPECT_EQ(pages->size.size, 1500u);
}

TEST_F(PreferencesDialogPages, AnUncheckedSizeSearchOpensWithItsControlsDisabled)
{
    // With the size search off in settings, its controls start disabled, before any click.
    settings.bySize = false;
    open();
    show(2);
    EXPECT_FALSE(at(115, id::SizeCompareCombo)->isEnabled());
    EXPECT_FALSE(at(115, id::SizeEdit)->isEnabled());
}

TEST_F(PreferencesDialogPages, TheCheckedRadioEnablesItsOwnPairAndTheSpinsWrap)
{
    // byDays false means the months radio starts checked and the days pair starts disabled.
    settings.byDays = false;
    settings.days = 31;
    settings.months = 0;
    open();
    QWidget* page = show(3);
    EXPECT_EQ(page->findChild<QGroupBox*>()->title(), "Искать файлы не открывали");
    EXPECT_EQ(at<QRadioButton>(118, id::ByDaysRadio)->text(), "последние");
    EXPECT_EQ(at<QRadioButton>(118, id::ByMonthsRadio)->text(), "последние");
    EXPECT_TRUE(labelsOf(page).contains("дней"));
    EXPECT_TRUE(labelsOf(page).contains("месяцев"));
    EXPECT_TRUE(labelsOf(page).contains("Исключать директории"));
    auto enabled = [&] {
        // The order is days edit, days spin, months edit, months spin, so {false, false, true,
        // true} means the months pair is enabled.
        return std::vector<bool>{at(118, id::DaysEdit)->isEnabled(), at(118, id::DaysSpin)->isEnabled(),
                                 at(118, id::MonthsEdit)->isEnabled(), at(118, id::MonthsSpin)->isEnabled()};
    };
    EXPECT_TRUE(at<QRadioButton>(118, id::ByMonthsRadio)->isChecked());
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, true, true}));
    at<QRadioButton>(118, id::ByDaysRadio)->click();
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, false, false}));

    auto* days = at<QLineEdit>(118, id::DaysEdit);
    auto* months = at<QLineEdit>(118, id::MonthsEdit);
    // Each spin's buttons are found as QToolButton children: index 0 steps up and index 1 steps
    // down.
    auto spinButtons = [&](int spinId) { return at(118, spinId)->findChildren<QToolButton*>(); };
    // Days wrap in 0 to 31, so up from 31 gives 0 and down from 0 gives 31.
    spinButtons(id::DaysSpin)[0]->click();  // up from 31
    EXPECT_EQ(days->text(), "0");
    spinButtons(id::DaysSpin)[1]->click();  // down from 0
    EXPECT_EQ(days->text(), "31");
    // The arrow keys in the edit step the value too: Down from 31 gives 30.
    pressKey(days, Qt::Key_Down);
    EXPECT_EQ(days->text(), "30");

    at<QRadioButton>(118, id::ByMonthsRadio)->click();
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, true, true}));
    // Months wrap in 0 to 12: Down from 0 gives 12 and Up from 12 gives 0.
    pressKey(months, Qt::Key_Down);
    EXPECT_EQ(months->text(), "12");
    pressKey(months, Qt::Key_Up);
    EXPECT_EQ(months->text(), "0");
    // A third press takes months from 0 to 1, which is the stored value.
    pressKey(months, Qt::Key_Up);
    ok();
    EXPECT_FALSE(pages->date.byDays);
    // The days value of 30 is kept even though its radio is off when OK is pressed.
    EXPECT_EQ(pages->date.days, 30);
    EXPECT_EQ(pages->date.months, 1);
}

TEST_F(PreferencesDialogPages, AgesAreTakenAsTypedBeyondTheArrowsRange)
{
    settings.byDays = true;
    settings.months = 250000;  // stored beyond what can be typed, in the field that is off
    open();
    show(3);
    auto* days = at<QLineEdit>(118, id::DaysEdit);
    // 45 is past the spin's limit of 31, but a typed value is accepted.
    days->setText(QStringLiteral("45"));
    ok();
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(pages->date.days, 45);
    // The field that is switched off passes through unchecked, even at 250000.
    EXPECT_EQ(pages->date.months, 250000);

    settings.byDays = false;
    settings.days = -3;  // the off field again: no reason to refuse
    open();
    show(3);
    // 100000 is the top of the accepted range and is let through.
    at<QLineEdit>(118, id::MonthsEdit)->setText(QStringLiteral("100000"));
    ok();
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(pages->date.months, 100000);
    EXPECT_EQ(pages->date.days, -3);
}

TEST_F(PreferencesDialogPages, ARefusedAgeKeepsTheFrameOpenWithTheFocusInItsField)
{
    settings.byDays = false;
    open();
    show(3);
    auto* months = at<QLineEdit>(118, id::MonthsEdit);
    // 100001 is one over the top, so OK must refuse it.
    months->setText(QStringLiteral("100001"));
    show(0);  // the refused page is not the one shown when OK is pressed
    BoxSeen said;
    // The script answers the message box with its OK button and records its text.
    ModalScript script({answerBox("OK", &said)});
    ok();
    EXPECT_TRUE(script.done());
    EXPECT_EQ(said.text, "Введите целое число от 0 до 100000.");
    // The frame stays open, switches back to the age page, puts the focus in the field and selects
    // its whole text.
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(pageWindow(frame.get(), 118)->isVisible());
    EXPECT_EQ(frame->focusWidget(), months);
    EXPECT_EQ(months->selectedText(), "100001");
}

TEST_F(PreferencesDialogPages, ADisabledSizeNeverBlocksOk)
{
    settings.bySize = false;
    open();
    show(2);
    // An empty size in the disabled edit would not be a number, yet OK still closes the frame.
    at<QLineEdit>(115, id::SizeEdit)->setText(QString());
    ok();
    EXPECT_FALSE(frame->isVisible());
}

TEST_F(PreferencesDialogPages, RecycleBinFollowsSystemDeleteButKeepsItsMark)
{
    settings.securityLevel = 0;
    settings.priority = 2;
    open();
    QWidget* page = show(5);
    auto* system = at<QCheckBox>(116, id::SystemDeleteBox);
    auto* bin = at<QCheckBox>(116, id::RecycleBinBox);
    EXPECT_EQ(system->text(), "Использовать системную функцию для удаления файлов и папок");
    EXPECT_EQ(bin->text(), "Удалять в корзину");
    EXPECT_TRUE(bin->isEnabled());
    // With system delete off, the recycle bin box is greyed but keeps its check mark, so the
    // setting stays true.
    system->click();
    EXPECT_FALSE(bin->isEnabled());
    EXPECT_TRUE(bin->isChecked());
    system->click();
    EXPECT_TRUE(bin->isEnabled());
    // After three clicks system delete is off, and that is saved as false while removeToRecycleBin
    // stays true.
    system->click();

    EXPECT_EQ(at<QSlider>(116, id::PrioritySlider)->value(), 2);
    // A maximum of 2 gives three priority steps, matching the three captions below.
    EXPECT_EQ(at<QSlider>(116, id::PrioritySlider)->maximum(), 2);
    // securityLevel 0 shows as the low radio; choosing high stores 1.
    EXPECT_TRUE(at<QRadioButton>(116, id::SecurityLowRadio)->isChecked());
    EXPECT_EQ(at<QRadioButton>(116, id::SecurityHighRadio)->text(), "Высокий");
    EXPECT_EQ(at<QRadioButton>(116, id::SecurityLowRadio)->text(), "Низкий");
    const QStringList labels = labelsOf(page);
    EXPECT_TRUE(labels.contains("(программа не выводит в список результатов\nфайлы, удаление которых может "
                                "повлиять на\nработоспособность системы)"));
    EXPECT_TRUE(labels.contains("(пользователь сам решает какие файлы следует\nискать)"));
    for (const char* caption : {"Приоритет", "Низкий", "Нормальный", "Высокий"})
        EXPECT_TRUE(labels.contains(QString::fromUtf8(caption))) << caption;
    at<QSlider>(116, id::PrioritySlider)->setValue(0);
    at<QRadioButton>(116, id::SecurityHighRadio)->click();
    auto* cache = at<QCheckBox>(116, id::UseCacheBox);
    EXPECT_EQ(cache->text(), "Запоминать отпечатки файлов между поисками");
    EXPECT_TRUE(cache->isChecked());
    cache->click();
    ok();
    EXPECT_FALSE(pages->general.useCache);
    EXPECT_FALSE(pages->general.useSystemDiskOperations);
    EXPECT_TRUE(pages->general.removeToRecycleBin);
    EXPECT_EQ(pages->general.priority, 0);
    EXPECT_EQ(pages->general.securityLevel, 1);
}

TEST_F(PreferencesDialogPages, TheHiddenFilesBoxShowsAndKeepsTheSetting)
{
    settings.searchHidden = true;
    open();
    show(5);
    auto* hidden = at<QCheckBox>(116, id::SearchHiddenBox);
    EXPECT_EQ(hidden->text(), "Искать скрытые файлы и папки (имя начинается с точки)");
    EXPECT_TRUE(hidden->isChecked());
    // The whole text fits beside its box.
    EXPECT_GE(hidden->width(), hidden->sizeHint().width());
    hidden->click();
    ok();
    EXPECT_FALSE(pages->general.searchHidden);
    // copyInto writes the pages' values into a SearchSettings, so the unchecked box reaches the
    // copied settings too.
    dw::SearchSettings copied = settings;
    pages->copyInto(copied);
    EXPECT_FALSE(copied.searchHidden);
}

TEST_F(PreferencesDialogPages, DuplicatesSliderShowsTheModeWithItsCaptions)
{
    // Mode 2 must show as the slider at 2, with a tick under each whole mode.
    settings.fundDuplicatesMode = 2;
    open();
    QWidget* page = show(1);
    auto* slider = at<QSlider>(114, id::DuplicatesModeSlider);
    EXPECT_EQ(slider->value(), 2);
    EXPECT_EQ(slider->tickInterval(), 1);
    EXPECT_EQ(slider->tickPosition(), QSlider::TicksBelow);
    for (const char* caption : {"Режим поиска одинаковых файлов", "Быстрый", "Нормальный", "Параноидальный"})
        EXPECT_TRUE(labelsOf(page).contains(QString::fromUtf8(caption))) << caption;
    slider->setValue(0);
    ok();
    EXPECT_EQ(pages->duplicates.mode, 0);
}

TEST_F(PreferencesDialogPages, ColoursShowTheSettingsAndTheDefaultChoiceStoresTheSettingsOwnDefault)
{
    // Distinct colours, so that picking the default cell has to change each picker.
    settings.view.sysColor = 0x00FF00;
    settings.view.bkColor = 0x222222;
    settings.view.autoArrange = false;
    open();
    QWidget* page = show(4);
    EXPECT_EQ(page->findChild<QGroupBox*>()->title(), "Цвета списка файлов");
    const QStringList labels = labelsOf(page);
    for (const char* caption : {"Задний фон:", "Цвет по умолчанию:", "Одинаковые файлы:", "Системный файл:",
                                "Скрытый файл:", "Только для чтения:", "Архивный:", "Сжатый:"})
        EXPECT_TRUE(labels.contains(QString::fromUtf8(caption))) << caption;
    auto* sys = at<dw::ui::CColourPicker>(205, id::SysColorPicker);
    auto* back = at<dw::ui::CColourPicker>(205, id::BkColorPicker);
    EXPECT_EQ(sys->colour(), 0x00FF00u);
    EXPECT_FALSE(at<QCheckBox>(205, id::AutoArrangeBox)->isChecked());
    EXPECT_EQ(at<QCheckBox>(205, id::AutoArrangeBox)->text(), "Автоматическое выравнивание столбцов списка");

    // For each picker, Left moves the popup's cursor back until it reaches the default cell, and
    // Return then sets kDefaultColour.
    for (auto* picker : {sys, back}) {
        picker->click();
        dw::ui::ColourPopup* popup = picker->popup();
        while (popup->currentCell() != dw::ui::ColourPopup::DefaultCell)
            pressKey(popup, Qt::Key_Left);
        pressKey(popup, Qt::Key_Return);
        EXPECT_EQ(picker->colour(), dw::ui::kDefaultColour);
    }
    // Set straight on the picker, to show that a colour chosen outside the popup is also stored.
    at<dw::ui::CColourPicker>(205, id::CompressedColorPicker)->setColour(0x0A0B0C);
    at<QCheckBox>(205, id::AutoArrangeBox)->click();
    ok();
    // The default cell stores each setting's own default: 0x0000FF for the system colour and
    // kThemeColour for the background.
    EXPECT_EQ(pages->appearance.appearance.sysColor, 0x0000FFu);
    EXPECT_EQ(pages->appearance.appearance.bkColor, dw::kThemeColour) << "follows the theme, not today's colour";
    EXPECT_EQ(pages->appearance.appearance.compressedColor, 0x0A0B0Cu);
    EXPECT_TRUE(pages->appearance.appearance.autoArrange);
}

// Creates real folders before the frame opens, so the chooser and the kept-folder checks find
// them. The exclusion list is given gamma before alpha to show that the page sorts on load.
class PreferencesDialogExclusions : public PreferencesTest {
protected:
    void SetUp() override
    {
        // "Beta" has a capital letter; sorted by bytes it would come before "alpha", so the order
        // expected below shows the sort ignores case.
        for (const char* folder : {"alpha", "Beta", "gamma", "gamma/inner", "delta"})
            temp.mkdir(folder);
        settings.duplicatesExcludeDirs = {folder("gamma"), folder("alpha")};
        open();
        show(1);
        list = at<dw::ui::ExcludeListBox>(114, id::ExcludeList);
    }
    // Entries end in "/", and the list compares paths with that slash included.
    std::string folder(const char* name) { return temp.path(name) + "/"; }
    // A script step: types `path` into the folder chooser and presses OK.
    static ModalScript::Step choose(const std::string& path, QString* shown = nullptr)
    {
        // The step records what the chooser showed before typing, then types the path and presses
        // OK.
        return onDialog(id::FolderChooserDialog, [path, shown](QWidget* chooser) {
            auto* combo = dw::ui::findById<QComboBox>(chooser, id::FolderCombo);
            if (shown)
                *shown = combo->currentText();
            combo->setEditText(q(path));
            dw::ui::findById<QPushButton>(chooser, id::Ok)->click();
        });
    }
    // Clicks the toolbar button that carries the given command on page 114.
    void strip(int command) { at<QToolButton>(114, command)->click(); }

    dw::ui::ExcludeListBox* list = nullptr;
};

TEST_F(PreferencesDialogExclusions, AnAddedFolderTakesItsSortedPlace)
{
    // Already sorted, although settings listed gamma first.
    EXPECT_EQ(list->folders(), (Strings{folder("alpha"), folder("gamma")}));
    ModalScript script({choose(folder("Beta"))});
    strip(id::CmdExcludeAdd);
    EXPECT_TRUE(script.done());
    EXPECT_EQ(list->folders(), (Strings{folder("alpha"), folder("Beta"), folder("gamma")}));
    // Choosing a folder also stores it first among the recent folders.
    EXPECT_EQ(folders.readString("Recent Dirs", "Dir0", ""), folder("Beta"));
    ok();
    EXPECT_EQ(pages->duplicates.excludeDirs, (Strings{folder("alpha"), folder("Beta"), folder("gamma")}));
}

TEST_F(PreferencesDialogExclusions, AFolderThatBeginsAListedEntryIsRefused)
{
    list->setFolders({folder("gamma/inner")});
    BoxSeen said;
    // Two steps: the chooser picks gamma, then the refusal box opens and is answered.
    ModalScript script({choose(folder("gamma")), answerBox("OK", &said)});
    strip(id::CmdExcludeAdd);
    EXPECT_TRUE(script.done());
    EXPECT_EQ(said.text, q("Директория «" + folder("gamma") + "» не добавлена: в списке уже есть «" +
                           folder("gamma/inner") + "»."));
    // The refused folder is not added, and the existing entry stays.
    EXPECT_EQ(list->folders(), Strings{folder("gamma/inner")});
    // Names differ by case on Linux, and a sibling sharing the start of a name is no prefix.
    EXPECT_TRUE(list->addFolder(q(temp.path("GAMMA/"))));
    EXPECT_TRUE(list->addFolder(q(temp.path("gam/"))));
    EXPECT_EQ(list->count(), 3);
}

TEST_F(PreferencesDialogExclusions, EditReplacesTheEntryInPlaceAndDoubleClickEditsToo)
{
    list->setCurrentRow(0);
    QString shown;
    temp.mkdir("zeta");
    {
        // The inner scope ends this script before the next one is made, so the two scripts never
        // exist at the same time.
        ModalScript script({choose(folder("zeta"), &shown)});
        strip(id::CmdExcludeEdit);
        EXPECT_TRUE(script.done());
    }
    // The chooser opens on the selected entry's path.
    EXPECT_EQ(shown, q(folder("alpha")));
    // Not sorted again after an edit.
    EXPECT_EQ(list->folders(), (Strings{folder("zeta"), folder("gamma")}));

    ModalScript again({choose(folder("delta"))});
    list->setCurrentRow(1);
    // Emitting the signal directly stands in for a real double-click on row 1.
    Q_EMIT list->itemDoubleClicked(list->item(1));
    EXPECT_TRUE(again.done());
    EXPECT_EQ(list->folders(), (Strings{folder("zeta"), folder("delta")}));
}

TEST_F(PreferencesDialogExclusions, RemoveTakesTheSelectedEntryAndTheMenuGreysWhatNeedsASelection)
{
    list->clearSelection();
    std::unique_ptr<QMenu> menu(list->buildMenu());
    EXPECT_EQ(menu->objectName(), "148");
    QStringList items;
    for (QAction* action : menu->actions())
        items.push_back(action->objectName() + QLatin1Char(' ') + action->text() +
                        (action->isEnabled() ? "" : " (серый)"));
    // With no selection, Edit and Remove are greyed and only Add stays usable.
    EXPECT_EQ(items, (QStringList{"32768 Добавить", "32771 Изменить (серый)", "32777 Удалить (серый)"}));
    // An empty script: if any dialog opened, the test would fail.
    ModalScript none({});
    strip(id::CmdExcludeRemove);
    strip(id::CmdExcludeEdit);
    EXPECT_EQ(list->count(), 2);

    list->setCurrentRow(1);
    // A right-click opens the menu but does not move the selection.
    QTest::mousePress(list->viewport(), Qt::RightButton, Qt::NoModifier,
                      list->visualItemRect(list->item(0)).center());
    // The right-click on row 0 leaves row 1 as the current row.
    EXPECT_EQ(list->currentRow(), 1);
    std::unique_ptr<QMenu> selected(list->buildMenu());
    for (QAction* action : selected->actions())
        EXPECT_TRUE(action->isEnabled());
    const std::vector<std::pair<int, const char*>> tips = {
        {id::CmdExcludeAdd, "New Item"}, {id::CmdExcludeEdit, "Edit Item"}, {id::CmdExcludeRemove, "Remove Item"}};
    for (const auto& [command, tip] : tips)
        EXPECT_EQ(at<QToolButton>(114, command)->toolTip(), tip);
    // Removes row 1, gamma, with no question asked.
    strip(id::CmdExcludeRemove);
    EXPECT_EQ(list->folders(), Strings{folder("alpha")});
}

TEST_F(PreferencesDialogExclusions, TheKeptFoldersAreAListOfTheirOwnUnderTheExclusions)
{
    // The kept folders are a second list on the same page, with their own toolbar commands.
    auto* kept = at<dw::ui::ExcludeListBox>(114, id::KeepInList);
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(kept->folders().empty());
    EXPECT_TRUE(labelsOf(pageWindow(frame.get(), 114)).contains(q(dw::ui::text::KeepInFolders)));
    ModalScript script({choose(folder("delta"))});
    // The keep-in command adds only to the kept list; the exclusions are unchanged.
    strip(id::CmdKeepInAdd);
    EXPECT_TRUE(script.done());
    EXPECT_EQ(kept->folders(), Strings{folder("delta")});
    EXPECT_EQ(list->folders(), (Strings{folder("alpha"), folder("gamma")}));
    // Both lists have a current row, so the remove command has to act only on the kept list.
    kept->setCurrentRow(0);
    list->setCurrentRow(0);
    strip(id::CmdKeepInRemove);
    EXPECT_TRUE(kept->folders().empty());
    EXPECT_EQ(list->count(), 2);
    ok();
    EXPECT_TRUE(pages->duplicates.keepInDirs.empty());
}

TEST_F(PreferencesDialogExclusions, KeptFoldersComeFromTheSettingsAndGoBack)
{
    // The first OK closes the frame, so open() below starts a fresh frame from the changed
    // settings.
    ok();
    dw::SearchSettings saved = settings;
    settings.keepInDirs = {folder("Beta")};
    open();
    show(1);
    auto* kept = at<dw::ui::ExcludeListBox>(114, id::KeepInList);
    EXPECT_EQ(kept->folders(), Strings{folder("Beta")});
    ModalScript script({choose(folder("delta"))});
    strip(id::CmdKeepInAdd);
    EXPECT_TRUE(script.done());
    ok();
    // saved still holds the exclusions gamma and alpha; copyInto writes them back sorted and
    // appends delta to the kept folders.
    pages->copyInto(saved);
    EXPECT_EQ(saved.keepInDirs, (Strings{folder("Beta"), folder("delta")}));
    EXPECT_EQ(saved.duplicatesExcludeDirs, (Strings{folder("alpha"), folder("gamma")}));
}

TEST_F(PreferencesDialogExclusions, OkRefusesAKeptFolderThatNamesNoFolderAndTheFrameStays)
{
    // A kept folder that is not there protects nothing: its copies would be marked.
    temp.write("file.txt", "x");
    auto* kept = at<dw::ui::ExcludeListBox>(114, id::KeepInList);
    // The typo names no folder at all; the file path ends in "/" but is a file, not a folder.
    const std::string typo = folder("detla"), file = temp.path("file.txt") + "/";
    const std::vector<std::pair<std::string, std::string>> refusals = {
        {typo, "Папка «" + typo + "» из списка оставляемых копий не найдена. Исправьте или удалите её."},
        {file, "«" + file + "» из списка оставляемых копий — не папка. Исправьте или удалите эту строку."},
        {"", "В списке оставляемых копий есть пустая строка. Удалите её."}};
    for (const auto& [entry, message] : refusals) {
        // A valid entry comes first, so the refusal must find and select the bad one even though
        // it is not the first entry.
        kept->setFolders({folder("delta"), entry});
        show(0);  // the refused page is not the one shown when OK is pressed
        BoxSeen said;
        ModalScript script({answerBox("OK", &said)});
        ok();
        EXPECT_TRUE(script.done()) << entry;
        EXPECT_EQ(said.text, q(message));
        // ASSERT stops the loop if the frame closed, since the later checks need it open.
        ASSERT_TRUE(frame->isVisible()) << entry;
        EXPECT_TRUE(pageWindow(frame.get(), 114)->isVisible()) << entry;
        ASSERT_NE(kept->currentItem(), nullptr);
        EXPECT_EQ(kept->currentItem()->text(), q(entry)) << "the bad entry is selected";
        EXPECT_EQ(frame->focusWidget(), kept);
        // While OK is refused, pages keeps nothing from the kept list.
        EXPECT_TRUE(pages->duplicates.keepInDirs.empty()) << entry;
    }
    // Once only the valid folder is left, OK closes the frame and keeps it.
    kept->setFolders({folder("delta")});
    ok();
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(pages->duplicates.keepInDirs, Strings{folder("delta")});
}

TEST_F(PreferencesDialogExclusions, TheIdenticalFoldersBoxFollowsTheSetting)
{
    auto* box = at<QCheckBox>(114, id::DuplicateFoldersBox);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Искать одинаковые папки целиком");
    // Identical folders are off in the fixture's settings, so the box starts unchecked and one
    // click turns the setting on.
    EXPECT_FALSE(box->isChecked());
    box->click();
    ok();
    dw::SearchSettings saved;
    pages->copyInto(saved);
    EXPECT_TRUE(saved.findDuplicateFolders);
}

TEST_F(PreferencesDialogExclusions, DeleteKeyRemovesTheSelectedFolderAndShiftF10OpensTheMenu)
{
    list->setFocus();
    list->setCurrentRow(1);
    const PopupSeen menu = popupShownBy([&] { QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier); });
    EXPECT_EQ(menu.name, "148");
    // The menu opens at the bottom-left corner of the selected row, mapped to the screen.
    EXPECT_EQ(menu.at, list->viewport()->mapToGlobal(list->visualItemRect(list->item(1)).bottomLeft()));
    // Delete removes the current row, gamma, with no question asked.
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(list->folders(), Strings{folder("alpha")});
    // With nothing selected Delete does nothing and no question opens.
    list->clearSelection();
    // With nothing selected, Delete must open no dialog, or the empty script would fail the test.
    ModalScript none({});
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(list->folders(), Strings{folder("alpha")});
}

}  // namespace
