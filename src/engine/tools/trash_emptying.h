#pragma once

#include "engine/operations/source_check.h"
#include "engine/search/progress.h"
#include "platform/mounts.h"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace dw {

// The Trash folders of one user: the home Trash ($XDG_DATA_HOME/Trash,
// ~/.local/share/Trash when unset) and on every mounted file system
// $topdir/.Trash-$UID and $topdir/.Trash/$UID, the latter only under a
// sticky .Trash that is no link. Only folders that exist, are no links and
// belong to `uid` are returned, each once; the home Trash reached through a
// link of the user's (a linked home) is returned at its real place.
std::vector<std::string> userTrashFolders(const std::string& homeTrash,
                                          const std::vector<platform::MountEntry>& mounts, uid_t uid);

// The same for the running user and the current mount table.
std::vector<std::string> currentUserTrashFolders();

// The items in the Trash folders: the entries of their files/ folders.
std::size_t countTrashItems(const std::vector<std::string>& trashFolders);

// What the Trash folders hold at one moment (when the user is asked): every
// entry of files/ and info/ and each directorysizes file, in the order they
// are deleted (each item with its description, then what is left), each
// with the file it was then.
struct TrashEntry {
    std::string path;
    SourceIdentity identity;
    // The description of the item before it: one step with it, never
    // parted from it by a stop, and kept while the item stays.
    bool describesPrevious = false;
};
struct TrashContents {
    std::vector<TrashEntry> entries;
    std::size_t items = 0;  // entries of files/: what the question counts
};

// Lists the Trash folders as above. Never follows a link, changes nothing.
TrashContents listTrashContents(const std::vector<std::string>& trashFolders);

struct TrashEmptyingReport {
    std::size_t removed = 0;  // entries of files/ and info/ deleted
    std::size_t left = 0;     // entries that could not be deleted
    bool cancelled = false;
    std::uint64_t freedBytes = 0;  // given back to the file systems (bytesFreedByRemoving)
};

// Deletes what `contents` listed through the program's permanent delete
// (links are never followed), each entry only while it is still the file
// listed: what was trashed after the listing, or came under a listed name,
// stays, and so does the description of an item that stays. The Trash
// folders and their files/ and info/ stay. Progress shows each entry; a
// cancel stops between items (an item and its description go as one step;
// a folder being deleted stops between its entries, keeping its description).
TrashEmptyingReport emptyTrash(const TrashContents& contents, Progress* progress);

// Puts right what an emptying or a move into the Trash cut short by a kill
// left in the Trash folders; call it before listing them. In files/ and
// info/ an entry under the private name of an unfinished delete of ours
// (isUnfinishedDelete) is deleted: it was checked as the entry to delete. A
// description whose item is gone from files/ describes nothing and is
// deleted once it is a minute old by `now` (a writer puts the description
// first and its item a moment later). An item without its description stays
// for the user: where it came from is unknown, so a description made up for
// it could only restore it to the wrong place, and deleting it would lose it;
// it is counted and goes when the Trash is emptied. Returns how many entries
// went. Never follows a link.
std::size_t tidyTrashFolders(const std::vector<std::string>& trashFolders, std::time_t now);

// Lists and empties at once (no question in between).
TrashEmptyingReport emptyTrashFolders(const std::vector<std::string>& trashFolders, Progress* progress);

}  // namespace dw
