#pragma once

// One marked copy replaced by a link to a kept copy of its group: the proof
// made right before the act, and the act itself (see copy_links.h).

#include "engine/operations/copy_links.h"
#include "engine/operations/source_check.h"

#include <sys/stat.h>

#include <cstdint>
#include <vector>

namespace dw {

using LinkGroup = std::vector<const ResultRow*>;

// The proof of one pair: the kept copy's row and both files' status then.
struct LinkProof {
    const ResultRow* kept = nullptr;
    struct stat marked {};
    struct stat keptState {};
};

// What an act did: the file the path names now, the bytes that left the
// disk, and what the path's file still holds alone.
struct LinkDone {
    struct stat now {};
    std::uint64_t freed = 0;
    std::uint64_t heldAlone = 0;
};

// Finds the kept copies of `marked` in `group` that `method` can join (on
// one file system; for a hard link also with the same owner, group, mode and
// extended attributes) and proves one of them again (recheckDuplicate).
// Linked with `proof` filled when proved, AlreadyLinked when a kept copy is
// the marked file itself, else why not. Never changes anything.
LinkOutcome proveLinkPair(const LinkGroup& group, const ResultRow& marked, LinkMethod method,
                          LinkProof& proof);

// Replaces `marked` by a link to `proof`'s kept copy, both found again and
// still as proved. A hard link compares both files' bytes through its own
// handles once the new name is ready and before it takes the copy's place.
// Linked fills `done`; any other outcome leaves the path exactly as it was.
LinkOutcome linkProvedPair(const ResultRow& marked, LinkMethod method, const LinkProof& proof,
                           LinkDone& done);

// The entry `entry` names, opened with `access` without following a link
// and checked to be the file found; else invalid, errno set (ESTALE: another
// file under the name now).
platform::UniqueFd openFoundEntry(const SourceEntry& entry, int access);

// What replacing the open marked file `fd` (status `st`) would free now: a
// hard link its allocation when this is its last name, less data it shares
// with other files; shared data its data not yet shared.
std::uint64_t bytesFreedByLink(LinkMethod method, int fd, const struct stat& st);

// Whether the open files may become one file under a hard link without any
// name gaining or losing a right: the same owner, group, mode and extended
// attributes (ACLs among them). Reads only.
bool mayBecomeOneFile(int a, const struct stat& first, int b, const struct stat& second);

}  // namespace dw
