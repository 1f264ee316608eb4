#pragma once

// The proof a duplicate's removal rests on, made again when it acts: what
// the search proved may have changed in the minutes or hours since.

#include "engine/operations/source_check.h"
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

// What a proof made right before an act leaves to the act: the marked
// file's entry as the proof found it (its folder's handle and its name), the
// status its bytes were compared in, and the kept copy that held them.
struct DuplicateProof {
    SourceEntry marked;
    struct stat markedState {};
    const ResultRow* keptRow = nullptr;
    struct stat keptState {};
};

// Proves, right before `marked` is deleted, moved to the Trash or moved, that
// its contents stay on the disk. `group` holds the rows of its duplicate group
// (`marked` may be among them); each unchecked one is a candidate kept copy,
// a checked one never is. Both files are found again without following links
// (a row's file must still be its device and inode) and opened without
// following links; a kept copy must be a regular file, not the marked file's
// inode, nor an overlay's view of it (the same inode number, size and times
// on another device). The two are always compared byte by byte, whatever the
// rows recorded: a write through a shared mapping moves neither the size nor
// the times. A file whose size or times move while it is read proves
// nothing. Never writes to, renames or removes a file. A Proven outcome
// fills `proof`, so that the act takes the file through the handle found
// and refuses it once it is no longer in the state it was proved in.
RecheckOutcome recheckDuplicate(const std::vector<const ResultRow*>& group, const ResultRow& marked,
                                DuplicateProof& proof);

// The same, leaving (when asked) the marked file's proved status in `proved`,
// the kept copy's in `keptProved` and its row in `keptRow`.
RecheckOutcome recheckDuplicate(const std::vector<const ResultRow*>& group, const ResultRow& marked,
                                struct stat* proved = nullptr, struct stat* keptProved = nullptr,
                                const ResultRow** keptRow = nullptr);

}  // namespace dw
