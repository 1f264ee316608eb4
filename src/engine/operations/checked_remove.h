#pragma once

// Removing one entry of an open folder only while it is the entry that was
// checked. Checking a name and then unlinking the name leaves a gap in which
// another process can exchange two names (renameat2 RENAME_EXCHANGE) and have
// an unmarked file unlinked. So a file or link is first renamed to a private
// name in the same folder, the entry under that private name is checked, and
// only then unlinked; anything else is renamed back and stays. A folder is
// removed under its own name right after its check (AT_REMOVEDIR): the kernel
// takes only an empty one, and one that gained a file keeps its name throughout.

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace dw {

// How the private names begin: a dot name, so the walk never lists one.
inline constexpr const char* kPrivateNamePrefix = ".dw-del-";

// A name no one else uses in a folder: the prefix, the process id and a
// counter. Hidden from the walk like every private name.
std::string privateName();

// The private name removeChecked gives the entry `inode`: privateName() with
// the inode after it, so a name that a killed run left behind still says
// which entry it was given for (privateNameParts).
std::string privateNameFor(ino_t inode);

// What a name made by privateNameFor says: the process that gave it and the
// inode of the entry it was given for. Nullopt for any other name.
struct PrivateNameParts {
    pid_t pid = 0;
    ino_t inode = 0;
};
std::optional<PrivateNameParts> privateNameParts(std::string_view name);

// For tests that race a removal at its one unguarded moment: called (when
// set) right after the entry went under its private name, before that name
// is checked. The program never sets it.
using PrivateRenameWatch = std::function<void(int folderFd, const std::string& privateName)>;
void watchPrivateRenameForTests(PrivateRenameWatch watch);

enum class Removal {
    Removed,  // the checked entry is gone for good
    Gone,     // nothing had the name any more; nothing was removed
    Changed,  // the name holds another entry (or a changed one): it stays
    Failed,   // the kernel refused (permission, a mount point, a folder not empty)
};

// Removes `name` of the open folder `folderFd` while it is still `expected`
// (device, inode and type; with `unchanged`, also the size, modification and,
// for a file of one name, change time it had: a file edited since stays). A
// folder must be empty, and is never renamed.
// Never follows a link and never removes anything but the checked entry; on
// a file system without RENAME_NOREPLACE the name is checked right before
// the unlink instead. When removed, adds to `freed` (if given) the bytes the
// removal gave back, from the entry's status checked last (bytesFreedByRemoving).
Removal removeChecked(int folderFd, const std::string& name, const struct stat& expected,
                      bool unchanged = false, std::uint64_t* freed = nullptr);

// True when the entry was removed or was already gone.
inline bool removedOrGone(Removal removal)
{
    return removal == Removal::Removed || removal == Removal::Gone;
}

}  // namespace dw
