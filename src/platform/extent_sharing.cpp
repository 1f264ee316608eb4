/*
 * Sums a file's data extents, and the shared part of them, from FS_IOC_FIEMAP. Each call asks for
 * up to kExtentsPerCall extents into one calloc'd buffer and resumes at the end of the last extent
 * returned. bytesFreedByRemoval subtracts the shared sum from the caller's allocation.
 */
#include "platform/extent_sharing.h"

#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace dw::platform {

namespace {

constexpr unsigned kExtentsPerCall = 128;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

}  // namespace

ExtentSharing extentSharing(int fd)
{
    const std::size_t bytes = sizeof(struct fiemap) + kExtentsPerCall * sizeof(struct fiemap_extent);
    std::unique_ptr<struct fiemap, FreeDeleter> map(static_cast<struct fiemap*>(std::calloc(1, bytes)));
    if (!map)
        return {};
    ExtentSharing result;
    std::uint64_t start = 0;
    for (;;) {
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        map->fm_flags = 0;
        map->fm_extent_count = kExtentsPerCall;
        map->fm_mapped_extents = 0;
        int rc;
        do
            rc = ::ioctl(fd, FS_IOC_FIEMAP, map.get());
        while (rc != 0 && errno == EINTR);
        // A failure on any call returns the unknown result, dropping counts from earlier batches.
        if (rc != 0)
            return {};
        result.known = true;
        if (map->fm_mapped_extents == 0)
            return result;
        bool last = false;
        for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
            const struct fiemap_extent& extent = map->fm_extents[i];
            // Data not yet written out (delayed allocation) is never shared.
            result.mapped += extent.fe_length;
            if (extent.fe_flags & FIEMAP_EXTENT_SHARED)
                result.shared += extent.fe_length;
            start = extent.fe_logical + extent.fe_length;
            last = last || (extent.fe_flags & FIEMAP_EXTENT_LAST);
        }
        // Example: 300 extents come back as 128, 128 and 44; the short third batch, or an extent
        // flagged last, ends the loop.
        if (last || map->fm_mapped_extents < kExtentsPerCall)
            return result;
    }
}

std::uint64_t bytesFreedByRemoval(int fd, std::uint64_t allocatedBytes)
{
    const std::uint64_t shared = sharedDataBytes(fd);
    // Example: 10 MiB allocated with 4 MiB shared frees 6 MiB; shared bytes beyond the allocation
    // give 0 rather than wrapping.
    return allocatedBytes > shared ? allocatedBytes - shared : 0;
}

}  // namespace dw::platform
