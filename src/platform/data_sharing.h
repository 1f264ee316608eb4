#pragma once

// Sharing two identical files' data blocks (copy-on-write) with the kernel's
// FIDEDUPERANGE: the kernel locks both ranges, compares them and shares them
// only when every byte is equal. FICLONE, which shares without comparing, is
// never used: a file changed since the search must never lose its bytes.

#include <cstdint>

namespace dw::platform {

enum class ShareStatus {
    Shared,       // every byte of the range is now the source's data
    Differs,      // the kernel found different bytes: nothing of that range changed
    Unsupported,  // the file system cannot share data (ext4, tmpfs, XFS without reflink)
    OtherDevice,  // the files lie on different file systems
    NotPermitted, // the destination may not be written or deduplicated by us
    Failed,       // another error; `error` holds the errno
};

struct ShareResult {
    ShareStatus status = ShareStatus::Failed;
    int error = 0;
    std::uint64_t bytes = 0;  // bytes shared before the call ended
};

// The largest range one request asks for; longer files take several.
inline constexpr std::uint64_t kShareRangeBytes = 16ull << 20;

// Has `length` bytes from offset 0 of the open file `sourceFd` (readable)
// shared with the same bytes of `destinationFd` (open for writing), one
// destination per request, in ranges of at most kShareRangeBytes. Stops at
// the first range that differs or fails; ranges already shared hold the
// same bytes as before, so the destination's contents never change. Never
// changes either file's size, times or contents.
ShareResult shareIdenticalData(int sourceFd, int destinationFd, std::uint64_t length);

// Whether the file system of the open regular file `fd` takes
// FIDEDUPERANGE requests at all: asks with an empty request, which changes
// nothing. Some file systems (XFS without reflink) may still refuse the
// real request; shareIdenticalData then reports Unsupported.
bool supportsDataSharing(int fd);

// Whether the open files `a` and `b` lie on one file system, so that their
// data may be shared: the same device, or two subvolumes of one btrfs (each
// subvolume has a device number of its own; the file system's id, asked
// with BTRFS_IOC_FS_INFO, is the same). Never changes anything.
bool oneFileSystem(int a, int b);

// Whether the file system of the open file or folder `fd` can give a file
// a second name (FAT and exFAT cannot).
bool supportsHardLinks(int fd);

}  // namespace dw::platform
