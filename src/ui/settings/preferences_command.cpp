/*
 * Connects SearchSettings to the six preference pages and runs the preferences dialog.
 * PreferencePages copies the settings fields into the page objects, registers them with the dialog
 * in a fixed order and, on OK, copies them back. editPreferences then saves the settings to the
 * store and flushes it. If the flush fails, it shows an error naming the file where one is known.
 */
#include "ui/settings/preferences_command.h"

#include "platform/qsettings_store.h"
#include "ui/controls/ui_texts.h"
#include "ui/settings/preferences_dialog.h"

#include <QMessageBox>

namespace dw::ui {

// Every field copied here is copied back in copyInto, so a new setting needs a line in both.
PreferencePages::PreferencePages(const SearchSettings& settings)
{
    mask.masks = settings.masks;
    mask.excludeDirs = settings.maskExcludeDirs;
    duplicates.mode = settings.fundDuplicatesMode;
    duplicates.excludeDirs = settings.duplicatesExcludeDirs;
    duplicates.keepInDirs = settings.keepInDirs;
    duplicates.findDuplicateFolders = settings.findDuplicateFolders;
    size.findFiles = settings.findFiles;
    size.findEmptyFolders = settings.findEmptyFolders;
    size.bySize = settings.bySize;
    size.lessThen = settings.lessThen;
    size.size = settings.size;
    date.byDays = settings.byDays;
    date.days = settings.days;
    date.months = settings.months;
    date.excludeDirs = settings.oldExcludeDirs;
    appearance.appearance = settings.view;
    general.useSystemDiskOperations = settings.useSystemDiskOperations;
    general.removeToRecycleBin = settings.removeToRecycleBin;
    general.priority = settings.priority;
    general.securityLevel = settings.securityLevel;
    general.useCache = settings.useCache;
    general.searchHidden = settings.searchHidden;
}

void PreferencePages::addTo(PreferencesDialog& frame)
{
    // The call order is the page order in the dialog. Pages are passed by address, and in
    // editPreferences they are declared before the frame, so they outlive it.
    frame.addPage(&mask, text::qs(text::PageByMask));
    frame.addPage(&duplicates, text::qs(text::PageDuplicates));
    frame.addPage(&size, text::qs(text::PageBySize));
    frame.addPage(&date, text::qs(text::PageOld));
    frame.addPage(&appearance, text::qs(text::PageAppearance));
    frame.addPage(&general, text::qs(text::PageGeneral));
}

void PreferencePages::copyInto(SearchSettings& settings) const
{
    settings.masks = mask.masks;
    settings.maskExcludeDirs = mask.excludeDirs;
    settings.fundDuplicatesMode = duplicates.mode;
    settings.duplicatesExcludeDirs = duplicates.excludeDirs;
    settings.keepInDirs = duplicates.keepInDirs;
    settings.findDuplicateFolders = duplicates.findDuplicateFolders;
    settings.findFiles = size.findFiles;
    settings.findEmptyFolders = size.findEmptyFolders;
    settings.bySize = size.bySize;
    settings.lessThen = size.lessThen;
    settings.size = size.size;
    settings.byDays = date.byDays;
    settings.days = date.days;
    settings.months = date.months;
    settings.oldExcludeDirs = date.excludeDirs;
    settings.view = appearance.appearance;
    settings.useSystemDiskOperations = general.useSystemDiskOperations;
    settings.removeToRecycleBin = general.removeToRecycleBin;
    settings.priority = general.priority;
    settings.securityLevel = general.securityLevel;
    settings.useCache = general.useCache;
    settings.searchHidden = general.searchHidden;
}

// Only these three pages receive the store; Appearance and General receive none.
void PreferencePages::setFolderStore(SettingsStore* store)
{
    mask.setFolderStore(store);
    duplicates.setFolderStore(store);
    date.setFolderStore(store);
}

bool editPreferences(SearchSettings& settings, SettingsStore& store, QWidget* parent,
                     const PreferencesPlaces& places)
{
    PreferencePages pages(settings);
    pages.setFolderStore(places.recentFolders);
    PreferencesDialog frame(parent);
    frame.setTitle(text::qs(text::Preferences));
    frame.setConstantText(text::qs(text::ProgramName));
    frame.setHelpFile(places.helpFile);
    pages.addTo(frame);
    // On cancel the pages held only copies, so settings is left unchanged and false is returned.
    if (frame.exec() != QDialog::Accepted)
        return false;

    // The values are copied into settings before save, so the store gets the edited values.
    pages.copyInto(settings);
    settings.save(store);
    // The values are in use either way; say so when they will not survive a restart.
    if (!store.flush()) {
        // The file name is available only for a QSettingsStore; for any other store the message
        // gets an empty argument.
        const auto* file = dynamic_cast<const platform::QSettingsStore*>(&store);
        QMessageBox::critical(parent, text::qs(text::ProgramName),
                              text::qs(text::SettingsNotSaved)
                                  .arg(file ? QString::fromStdString(file->fileName()) : QString()));
    }
    // True is returned even after a failed flush, because settings already holds the new values.
    return true;
}

}  // namespace dw::ui
