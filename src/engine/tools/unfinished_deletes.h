#pragma once

// What a delete of ours that was killed mid-step leaves behind: an entry
// under the private name removeChecked gave it (a dot name, so no walk and no
// Trash reader lists it), never unlinked.

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

namespace dw {

// True when `name` is a private name removeChecked gave and never finished,
// and `st` (its lstat) is the entry it was given for: the process that gave
// it has ended, the inode is the one the name records and the entry is
// `user`'s. Such an entry was checked as the one to delete before it got the
// name; a name of a running process, or holding another entry, is not one.
bool isUnfinishedDelete(std::string_view name, const struct stat& st, uid_t user);

// Finishes such a delete: removes `name` of the open folder `folderFd` while
// it is still the entry `st` (an empty folder only). Never follows a link;
// true when it went.
bool finishUnfinishedDelete(int folderFd, const std::string& name, const struct stat& st);

}  // namespace dw
