#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>

namespace dw::platform {

enum class TrashResult {
    Trashed,   // now in a Trash folder, restorable by any freedesktop client
    NoTrash,   // no Trash can be found or made on its file system; nothing changed
    Vanished,  // nothing has the name any more
    Failed,    // another entry has the name now, or any other failure; nothing changed
};

// Moves the entry `name` of the open folder `folderFd` into the freedesktop
// Trash of its file system by renameat() from that handle: the home Trash
// (homeTrashFolder()) for the home's file system, else $topdir/.Trash/$UID
// when $topdir/.Trash is a sticky folder and not a link, else
// $topdir/.Trash-$UID (made 0700 when missing). A Trash folder, files/ or
// info/ that is a link, belongs to another account or may be written by
// others (group or other write without the sticky bit) is never used. The .trashinfo naming
// `path` (the entry's clean absolute path) is written first under a unique
// name. The entry must be `expected` (device, inode, type) before the move
// and in the Trash after it; otherwise it goes back and the result is
// Failed. Never follows a link, never resolves `path` again.
TrashResult moveToTrashAt(int folderFd, const std::string& name, const std::string& path,
                          const struct stat& expected);

// For tests that race the move at its unguarded moments: called (when set)
// right before the checked entry is renamed into files/, and right after with
// the handle of files/ and the entry's name there. The program never sets it.
struct TrashMoveWatch {
    std::function<void()> beforeMove;
    std::function<void(int filesFd, const std::string& trashName)> afterMove;
};
void watchTrashMoveForTests(TrashMoveWatch watch);

// The same for the entry `path` names now, its folder found without
// following a link on the way.
TrashResult moveToTrash(const std::string& path);

// The home Trash folder: $XDG_DATA_HOME/Trash, or ~/.local/share/Trash when
// XDG_DATA_HOME is unset or not absolute. Read from the environment on each call.
std::string homeTrashFolder();

}  // namespace dw::platform
