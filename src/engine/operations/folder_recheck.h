#pragma once

// The proof an identical-folder row's removal rests on, made again when it
// acts: the marked folder and a kept folder of its group are compared through
// folder handles, name by name and byte by byte, and the act then takes only
// what that comparison saw.

#include "engine/operations/duplicate_recheck.h"
#include "engine/operations/own_delete.h"
#include "engine/results/result_list.h"
#include "engine/search/progress.h"
#include "platform/safe_path.h"

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

namespace dw {

// One entry of a proved folder as the proof saw it (a file: its status once
// its bytes were compared), with its twin's status in the kept folder, a
// folder with its own entries, sorted by name.
struct ProvedEntry {
    std::string name;
    struct stat st {};
    struct stat kept {};
    std::vector<ProvedEntry> children;
};

// A marked folder proved to hold what a kept folder holds: its checked
// parent folder, its name there, the folder itself (open), the kept folder
// (open) and the entries.
struct FolderProof {
    platform::UniqueFd parent;
    platform::UniqueFd folder;
    platform::UniqueFd kept;
    std::string name;
    std::string path;
    struct stat st {};
    std::vector<ProvedEntry> entries;
};

// Proves, right before the folder row `marked` is deleted, trashed or moved,
// that an unchecked folder row of its `group` (another folder, not a view of
// it) holds exactly the same relative names, each of the same kind: folders
// on the folder's own file system (no mount inside), regular files with the
// same bytes (read through the open handles; equal sizes first), symbolic
// links with the same target text (never followed). One entry seen on both
// sides (the same device and inode: a bind mount, a hard link), a mount over
// any name, a FIFO, a device, a socket or an unreadable entry proves
// nothing. Once compared, the marked side and then the kept side are listed
// again and must be unchanged. Every folder is opened from its checked parent
// without following links. Changes nothing (access times are kept). Proven
// fills `proof`.
RecheckOutcome recheckIdenticalFolder(const std::vector<const ResultRow*>& group, const ResultRow& marked,
                                      FolderProof& proof);

// Deletes what `proof` lists and nothing else, through the proof's handles:
// files and links by checked removal, each only while it is still the entry
// proved, unchanged, and its kept twin is too (a file's bytes are compared
// with its twin's again right before it goes); folders when they are empty
// (never renamed), the proved folder last. An entry created or changed since,
// or whose twin changed, stays with every folder above it (then Failed).
// Adds what the removals gave back to `freed` (if given).
DeleteOutcome deleteProvedFolder(const FolderProof& proof, Progress* progress, std::uint64_t* freed);

// The bytes the proved folder and its entries hold on disk as proved, each
// counted as its removal would give it back (bytesFreedByRemoving).
std::uint64_t provedBytes(const FolderProof& proof);

// True when the proved folder still holds exactly the entries of `proof`,
// each still the entry proved (files: unchanged size and times), and the
// kept folder still holds their twins so, both listed again through the
// handles. The Trash takes the folder whole only then; what it takes stays
// restorable, so times suffice there.
bool stillAsProved(const FolderProof& proof);

}  // namespace dw
