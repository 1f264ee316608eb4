#pragma once

#include "engine/settings/settings_store.h"

#include <memory>

namespace dw::ui {

// Where a control keeps the folders it chose last: the store it was given
// (the preferences' own, or a test's), else the user's settings file,
// opened the first time it is needed.
class FolderStore {
public:
    void set(SettingsStore* store) { given_ = store; }
    SettingsStore& get();

private:
    SettingsStore* given_ = nullptr;
    std::unique_ptr<SettingsStore> own_;
};

}  // namespace dw::ui
