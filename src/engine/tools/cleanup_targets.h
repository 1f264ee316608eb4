#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace dw {

class Progress;

// One row of the temporary-files page: well-known folders whose contents
// are safe to throw away.
struct CleanupTarget {
    std::string name;
    std::string description;
    std::vector<std::string> folders;  // at least one; the first gives the icon
    std::uint64_t size = 0;            // bytes of regular files below the folders
    std::vector<std::uint64_t> folderSizes;  // the same for each folder
};

// Where the well-known folders are: the environment's values as they are
// ("" when unset). fromProcess() reads the running program's environment.
struct CleanupEnvironment {
    std::string tmpdir, temp, tmp;  // TMPDIR, TEMP, TMP
    std::string cacheHome;          // XDG_CACHE_HOME
    std::string dataHome;           // XDG_DATA_HOME
    std::string home;               // HOME
    std::vector<std::string> systemTemp = {"/tmp", "/var/tmp"};  // after the variables
    uid_t user = ::geteuid();       // whose folders may be resolved through links

    static CleanupEnvironment fromProcess();
};

// The rows in this order, each only when its first folder exists as a
// folder: the recent-document links, the application cache, the thumbnail
// cache and the temporary files (TMPDIR, TEMP, TMP, then the system's /tmp
// and /var/tmp, each text once, compared byte for byte but for trailing
// slashes; a relative value is ignored, never taken from the working
// folder). A folder of the
// user's reached through a link is listed at its real place
// (resolvedOwnFolder), where it can be emptied. Sizes are summed over each
// row's folders; nothing is changed.
// Without `withSizes` the folders are not walked and the sizes stay 0.
std::vector<CleanupTarget> cleanupTargets(const CleanupEnvironment& environment, bool withSizes = true);

// Fills the row's folderSizes and size by walking its folders, as
// cleanupTargets does. Stops soon after `progress` (when given) is
// cancelled and returns false; the sizes are partial then.
bool sizeCleanupTarget(CleanupTarget& row, Progress* progress = nullptr);

// What emptying may leave in place, and the clock it judges ages by. An
// entry counts as changed at the later of its modification and its status
// change time: a file unpacked a minute ago keeps the archive's old
// modification time, but its change time is new.
struct CollectRules {
    uid_t user = 0;                 // only this account's entries are taken
    std::time_t now = 0;            // entries changed after now - 24 h stay
    static CollectRules forCurrentUser();
    // True when `st` (an lstat) is the user's and unchanged for 24 hours at `at`.
    bool ownAndSettled(const struct stat& st, std::time_t at) const;
};

// One entry emptying will delete, and what it was when listed: the delete
// takes it only while its name still holds this file.
struct CollectedEntry {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    mode_t type = 0;  // the S_IFMT bits
    // A private name an earlier delete of ours left (isUnfinishedDelete):
    // it goes whatever its age, as that delete meant.
    bool unfinishedDelete = false;
};

// Appends to `entries` what emptying `folder` deletes, the folder itself never:
// every file and link of the user's own, unchanged for 24 hours, whose name
// does not begin with a dot; each subfolder after its contents, and only
// when it would be left empty (everything in it taken) and is itself the
// user's, unchanged for 24 hours and not hidden, so deleting it removes
// nothing that was left. Sockets, FIFOs and devices stay; links are never followed and
// other file systems mounted inside are not entered. An unfinished delete of
// ours (isUnfinishedDelete) is taken whatever its age, never entered.
void collectFolderContents(const std::string& folder, const CollectRules& rules,
                           std::vector<CollectedEntry>& entries);

// The entries of several folders in order, each once (the first place kept,
// so a folder still comes after its contents); none of `folders` itself is
// taken, even when one lies inside another.
std::vector<CollectedEntry> collectTargets(const std::vector<std::string>& folders, const CollectRules& rules);

}  // namespace dw
