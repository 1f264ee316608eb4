/*
 * Returns the given store when one is set; otherwise it opens the user's settings file, named
 * after the executable, on first use and keeps it for later calls.
 */
#include "ui/controls/folder_store.h"

#include "platform/qsettings_store.h"

namespace dw::ui {

SettingsStore& FolderStore::get()
{
    if (given_)
        return *given_;
    if (!own_)
        own_ = std::make_unique<platform::QSettingsStore>(
            platform::QSettingsStore::forUser(platform::executableBaseName()));
    return *own_;
}

}  // namespace dw::ui
