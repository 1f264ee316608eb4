/*
 * Shares identical data between two open files with FIDEDUPERANGE, and checks where that can work.
 * shareIdenticalData walks the file range by range. It builds each request in a zeroed
 * OneDestination and sends it through dedupe, which retries on EINTR. statusOf then turns errno,
 * or the destination's own status, into a ShareStatus. supportsDataSharing probes with an empty
 * request, while oneFileSystem and supportsHardLinks read fstat, fstatfs and the btrfs id, keeping
 * no state between calls.
 */
#include "platform/data_sharing.h"

#include <linux/btrfs.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

namespace dw::platform {

namespace {

// One request with room for one destination (the header ends in a
// flexible array of them).
class OneDestination {
public:
    // Zeroing means no field of the request carries stray bytes into the ioctl, and the
    // destination's status starts at 0.
    OneDestination() { std::memset(bytes_, 0, sizeof bytes_); }
    struct file_dedupe_range& range() { return *reinterpret_cast<struct file_dedupe_range*>(bytes_); }
    struct file_dedupe_range_info& info() { return range().info[0]; }

private:
    // The alignment lets range() reinterpret these bytes as the header, and the size fits exactly
    // the header plus one info entry.
    alignas(struct file_dedupe_range) unsigned char
        bytes_[sizeof(struct file_dedupe_range) + sizeof(struct file_dedupe_range_info)];
};

// ENOTTY counts with EOPNOTSUPP because it is what an ioctl the file system does not know returns;
// every errno not listed, EINVAL included, becomes Failed.
ShareStatus statusOf(int error)
{
    switch (error) {
    case EOPNOTSUPP:
    case ENOTTY:
        return ShareStatus::Unsupported;
    case EXDEV:
        return ShareStatus::OtherDevice;
    case EPERM:
    case EACCES:
    case EBADF:
    case EROFS:
    case ETXTBSY:
        return ShareStatus::NotPermitted;
    default:
        return ShareStatus::Failed;
    }
}

int dedupe(int sourceFd, OneDestination& request)
{
    int rc;
    do
        rc = ::ioctl(sourceFd, FIDEDUPERANGE, &request.range());
    while (rc != 0 && errno == EINTR);
    return rc;
}

bool onBtrfs(int fd)
{
    struct statfs fs {};
    return ::fstatfs(fd, &fs) == 0 && fs.f_type == BTRFS_SUPER_MAGIC;
}

// The id of the btrfs holding the open file: the same for each of its
// subvolumes (statfs's f_fsid is not: it mixes in the subvolume).
std::optional<std::array<unsigned char, BTRFS_FSID_SIZE>> btrfsId(int fd)
{
    struct btrfs_ioctl_fs_info_args info {};
    if (::ioctl(fd, BTRFS_IOC_FS_INFO, &info) != 0)
        return std::nullopt;
    std::array<unsigned char, BTRFS_FSID_SIZE> id {};
    std::memcpy(id.data(), info.fsid, id.size());
    return id;
}

}  // namespace

ShareResult shareIdenticalData(int sourceFd, int destinationFd, std::uint64_t length)
{
    ShareResult result;
    while (result.bytes < length) {
        OneDestination request;
        request.range().src_offset = result.bytes;
        // Example: 40 MiB asks for 16, 16 and 8 MiB. If the kernel shares less than asked, the
        // next range starts where it stopped, since both offsets follow result.bytes.
        request.range().src_length = std::min(kShareRangeBytes, length - result.bytes);
        request.range().dest_count = 1;
        request.info().dest_fd = destinationFd;
        request.info().dest_offset = result.bytes;
        if (dedupe(sourceFd, request) != 0) {
            result.error = errno;
            result.status = statusOf(result.error);
            return result;
        }
        if (request.info().status == FILE_DEDUPE_RANGE_DIFFERS) {
            result.status = ShareStatus::Differs;
            return result;
        }
        // A destination that failed on its own reports a negative errno in its status, not through
        // errno, so it is negated here.
        if (request.info().status < 0) {
            result.error = -request.info().status;
            result.status = statusOf(result.error);
            return result;
        }
        if (request.info().bytes_deduped == 0) {  // no progress: never loop for ever
            result.error = EIO;
            result.status = ShareStatus::Failed;
            return result;
        }
        result.bytes += request.info().bytes_deduped;
    }
    result.status = ShareStatus::Shared;
    return result;
}

bool supportsDataSharing(int fd)
{
    OneDestination request;
    // With no destination and src_length 0 there is nothing to compare or share, so success only
    // shows the ioctl is accepted.
    request.range().dest_count = 0;
    return dedupe(fd, request) == 0;
}

bool oneFileSystem(int a, int b)
{
    struct stat first {}, second {};
    if (::fstat(a, &first) != 0 || ::fstat(b, &second) != 0)
        return false;
    // Equal st_dev settles it without any btrfs ioctl; different devices are one file system only
    // when both are btrfs with the same id.
    if (first.st_dev == second.st_dev)
        return true;
    if (!onBtrfs(a) || !onBtrfs(b))
        return false;
    const auto firstId = btrfsId(a);
    const auto secondId = btrfsId(b);
    return firstId && secondId && *firstId == *secondId;
}

bool supportsHardLinks(int fd)
{
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0)
        return true;  // unknown: the link itself will tell
    // Only FAT and exFAT are refused; any other type, known here or not, is taken to allow links.
    constexpr long kExfatMagic = 0x2011BAB0;
    return fs.f_type != MSDOS_SUPER_MAGIC && fs.f_type != kExfatMagic;
}

}  // namespace dw::platform
