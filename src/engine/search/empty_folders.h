#pragma once

#include "engine/search/file_entry.h"
#include "engine/search/progress.h"
#include "engine/search/scan_list.h"

#include <vector>

namespace dw {

// The empty folders the size search reports: the topmost folder entries of
// `list` below which nothing lies but empty folders. The walk's entries only
// suggest them (no file of the list lies below); each is proved by listing it
// again through folder handles, dot names, links, special files and other
// file systems' mount points included, so a folder holding any of them, or
// one that cannot be read, is not empty. Returns copies of the entries, the
// topmost candidates in walk order, the empty folders found below a candidate
// that is not empty in path order. Stops at the progress's cancel; never
// changes anything.
std::vector<FileEntry> findEmptyFolders(const ScanList& list, Progress& progress);

// True when the folder `path` (clean and absolute, found without following
// a link) holds nothing but folders that are empty in turn, on its own file
// system. Never changes anything.
bool holdsOnlyEmptyFolders(const std::string& path);

}  // namespace dw
