#pragma once

// The proof a duplicate's removal rests on, made again when it acts: what
// the search proved may have changed in the minutes or hours since.

#include "engine/results/result_list.h"

#include <sys/stat.h>

#include <vector>

namespace dw {

enum class RecheckOutcome {
    Proven,      // a kept copy is another file holding the marked file's bytes now
    Changed,     // kept copies exist, but none holds the marked file's bytes now
    NoKeptCopy,  // no unmarked row of the group names an existing other file
    MarkedGone,  // the marked file itself is gone: there is nothing to act on
};

// Proves, right before `marked` is deleted, moved to the Trash or moved, that
// its contents stay on the disk. `group` holds the rows of its duplicate group
// (`marked` may be among them); each unchecked one is a candidate kept copy.
// Both files are found again without following links (a row's file must
// still be its device and inode) and opened without following links; a kept
// copy must be a regular file, not the marked file's inode, nor an overlay's
// view of it (the same inode number, size and times on another device). When
// both rows come from this run's search and both files still have the size
// and times it proved them with, that proof stands; otherwise (a session's
// row, a file changed since) the two are compared byte by byte, and a file
// whose size or times move while it is read proves nothing. Never writes to,
// renames or removes a file. With `proved`, a Proven outcome leaves there
// the status the marked file was proved with, so that the act can refuse a
// file changed after its proof; with `keptProved`, the status of the kept
// copy that held its bytes, and with `keptRow`, that copy's row.
RecheckOutcome recheckDuplicate(const std::vector<const ResultRow*>& group, const ResultRow& marked,
                                struct stat* proved = nullptr, struct stat* keptProved = nullptr,
                                const ResultRow** keptRow = nullptr);

}  // namespace dw
