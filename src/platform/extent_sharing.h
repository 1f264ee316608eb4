#pragma once

// How much of a file's data is shared with other files (reflinks, dedupe,
// snapshots), as the kernel's extent map (FS_IOC_FIEMAP) tells it. Removing
// a name or deduplicating frees only the data that was not shared before.

#include <cstdint>

namespace dw::platform {

struct ExtentSharing {
    bool known = false;        // false: no extent map here (tmpfs, some FUSE)
    std::uint64_t mapped = 0;  // bytes in the file's data extents (holes excluded)
    std::uint64_t shared = 0;  // of those, bytes in extents flagged FIEMAP_EXTENT_SHARED
    std::uint64_t unshared() const { return mapped > shared ? mapped - shared : 0; }
};

// Reads the extent map of the open regular file `fd`. Unknown (all zero)
// where the file system has no extent map or the request fails. Never
// writes, never syncs the file (FIEMAP_FLAG_SYNC is not asked for).
ExtentSharing extentSharing(int fd);

// Bytes of the open file's data that are already shared with another file;
// 0 when unknown.
inline std::uint64_t sharedDataBytes(int fd) { return extentSharing(fd).shared; }

// The bytes that go when the file's last name goes: its allocation
// (`allocatedBytes`, st_blocks * 512) less the data still held by other
// files through shared extents.
std::uint64_t bytesFreedByRemoval(int fd, std::uint64_t allocatedBytes);

}  // namespace dw::platform
