#pragma once

// How much space a removal gives back to its file system. One function, so
// that every delete (own, into the Trash, the source half of a move across
// file systems) counts the same way.

#include <sys/stat.h>

#include <cstdint>

namespace dw {

// The bytes the file system gets back when the entry `removed` describes (its
// lstat taken right before its name is unlinked) loses that name: its
// allocated blocks (st_blocks * 512) when the name is its last one, nothing
// while another hard link keeps the data. A folder has one name and counts
// its own blocks. Data shared with other files by reflink still counts.
std::uint64_t bytesFreedByRemoving(const struct stat& removed);

}  // namespace dw
