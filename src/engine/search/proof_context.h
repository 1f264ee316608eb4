#pragma once

#include "engine/search/file_entry.h"

#include <cstddef>
#include <string>
#include <vector>

namespace dw {

// A byte proof holds for files that then change without moving a time only
// as long as nothing can change them unseen. What a proof is tied to: this
// boot of the machine, and the mount the file was reached through, on a file
// system whose times this machine stamps to the nanosecond. A disk image
// changed while it was not mounted here comes back as another mount; a file
// server stamps times with its own clock, a FAT disk to two seconds, so a
// rewrite there may keep every time: no proof outlives its search there.
//
// The context of `entry` for `bootId` ("boot mount"), opening it without
// following a link and without reading it; "" when it is no longer the
// inode, size and times of the entry, or lies where no proof may be carried.
std::string proofContextOf(const FileEntry& entry, const std::string& bootId);

// The same for a file already open as `fd` (its status checked by the caller).
std::string proofContextOf(int fd, const std::string& bootId);

// A write through a shared mapping moves no time on some file systems, so a
// proof carried over is checked cheaply before it is believed: every file of
// `set` is opened (still the entry's inode, size and times, in the context
// `contexts[p]`), and within each of `groups` (positions in `set`) the first
// and last 4 KiB of every file equal those of the group's first. False at
// the first doubt; reads at most 8 KiB a file, changes nothing.
bool carriedProofHolds(const std::vector<const FileEntry*>& set, const std::vector<std::vector<std::size_t>>& groups,
                       const std::vector<std::string>& contexts, const std::string& bootId);

}  // namespace dw
