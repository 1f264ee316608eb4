#pragma once

// What the temporary-files tests share: the rules' clock and the tree's owner.

#include "engine/tools/cleanup_targets.h"
#include "support/temp_tree.h"

#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace dwtest {

inline constexpr std::int64_t kTwoDays = 2 * 24 * 60 * 60;
// Files made now cannot have an old change time: the rules' clock runs a
// day and an hour ahead, and a "fresh" file is one written then.
inline constexpr std::int64_t kLater = 25 * 60 * 60;

inline uid_t treeOwner() { return TempTree::runningAsRoot() ? TempTree::userUid() : ::geteuid(); }

inline dw::CollectRules rulesForTree() { return {treeOwner(), std::time(nullptr) + kLater}; }

inline void freshen(TempTree& tree, const std::string& relative) { tree.age(relative, -kLater); }

inline std::vector<std::string> pathsOf(const std::vector<dw::CollectedEntry>& entries)
{
    std::vector<std::string> paths;
    for (const dw::CollectedEntry& entry : entries)
        paths.push_back(entry.path);
    return paths;
}

}  // namespace dwtest
