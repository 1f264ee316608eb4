#pragma once

#include "engine/settings/settings_store.h"

#include <cstddef>
#include <string>
#include <vector>

namespace dw {

// The folders the folder chooser offers again, newest first, kept in the
// "Recent Dirs" section as "Dir0", "Dir1", ...
class RecentFolders {
public:
    static constexpr std::size_t Capacity = 20;

    // Reads "Dir0", "Dir1", ... up to the first missing value or the first
    // value "EMPTY". Each folder is given a trailing '/'; blank values and
    // repeats of an earlier folder are passed over; at most Capacity are kept.
    void load(SettingsStore& store);
    // Replaces the section with the list, "Dir0" the newest, and flushes.
    void save(SettingsStore& store) const;

    // Puts `folder` at the head, the oldest one dropping out beyond
    // Capacity. The list stays as it is when `folder` is already listed or a
    // listed folder lies under it (names compared exactly, with or without
    // the trailing '/'), and for a blank path. Returns whether it changed.
    bool remember(const std::string& folder);

    const std::vector<std::string>& folders() const { return folders_; }

private:
    std::vector<std::string> folders_;
};

// `path` with exactly one trailing '/' added when it has none; "" stays "".
std::string asFolderPath(std::string path);

}  // namespace dw
