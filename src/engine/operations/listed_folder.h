#pragma once

// A folder row deleted as the question saw it: its contents are listed when
// the question is asked, and the act takes exactly that list. What came into
// the folder while the question waited stays, and so does the folder.

#include "engine/operations/own_delete.h"
#include "engine/search/progress.h"

#include <cstdint>

namespace dw {

// The bytes deleting the listed folder gives back, counted as each removal
// would (bytesFreedByRemoving): the folder itself and every item not kept; a
// file with several names among the items counts once, one with a name
// elsewhere not at all. What the question names.
std::uint64_t listedBytes(const FolderContents& contents);

// Deletes the items of `contents` (deleteFolderContentsOf: each only while it
// is still the entry listed, a file also unchanged), then the folder itself
// when that left it empty. A folder that is the root of a mounted file
// system, or no longer the folder listed, is not touched. Deleted when the
// folder went; Failed when it (or anything in it) stays. Adds what the
// removals gave back to `freed` (if given).
DeleteOutcome deleteListedFolder(const FolderContents& contents, Progress* progress, std::uint64_t* freed);

// True when the folder is still the one listed and holds nothing but listed
// entries (each the same entry, a file also of the same size and times; a
// listed one may have gone), listed again through handles: only then may
// something that takes the folder whole (the Trash) take it; `bytesNow` (if
// given) then gets listedBytes of what it holds now. Changes nothing.
bool stillAsListed(const FolderContents& contents, std::uint64_t* bytesNow = nullptr);

}  // namespace dw
