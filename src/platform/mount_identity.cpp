/*
 * Tells where an open file lives: the kernel boot, the mount it was reached through, and the file
 * system beneath it. Every query except bootId works on a descriptor rather than a path. mountKey
 * asks statx first and falls back to procfs, and fileSystemMagic's result is what
 * stampsOwnNanosecondTimes expects.
 */
#include "platform/mount_identity.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <array>
#include <fstream>

namespace dw::platform {

namespace {

// Linux 6.8's never-reused mount id; older headers do not name it, older
// kernels leave it out of the answer's mask.
#ifndef STATX_MNT_ID_UNIQUE
constexpr unsigned kMountIdUnique = 0x00004000U;
#else
constexpr unsigned kMountIdUnique = STATX_MNT_ID_UNIQUE;
#endif

// `kind` and the number (built by appending: GCC 12 warns falsely on "x" + string).
std::string keyOf(char kind, const std::string& number)
{
    std::string key(1, kind);
    return key.append(number);
}

std::string mountIdFromFdinfo(int fd)
{
    // Scans this process's fdinfo for the line starting "mnt_id:" and keeps its first run of
    // digits, so "mnt_id:\t27" gives "m27". When the digits reach the line's end,
    // find_first_not_of gives npos and substr stops at the end.
    std::ifstream info("/proc/self/fdinfo/" + std::to_string(fd));
    std::string line;
    while (std::getline(info, line))
        if (line.rfind("mnt_id:", 0) == 0) {
            const std::size_t digits = line.find_first_of("0123456789");
            if (digits != std::string::npos)
                return keyOf('m', line.substr(digits, line.find_first_not_of("0123456789", digits) - digits));
        }
    return {};
}

}  // namespace

std::string bootId()
{
    std::ifstream file("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(file, id);
    return id;
}

std::string mountKey(int fd)
{
    struct statx answer {};
    // The 'u' and 'm' prefixes keep the two id spaces apart, so a reusable id never equals a
    // never-reused one. A failing statx, or one answering neither mask bit, falls through to
    // fdinfo.
    if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID | kMountIdUnique, &answer) == 0) {
        if (answer.stx_mask & kMountIdUnique)
            return keyOf('u', std::to_string(answer.stx_mnt_id));
        if (answer.stx_mask & STATX_MNT_ID)
            return keyOf('m', std::to_string(answer.stx_mnt_id));
    }
    return mountIdFromFdinfo(fd);
}

std::uint64_t fileSystemMagic(int fd)
{
    struct statfs st {};
    if (::fstatfs(fd, &st) != 0)
        return 0;
    // Keeps the low 32 bits, so an f_type reported as a negative signed word still compares equal
    // to the 32-bit magic constants.
    return static_cast<std::uint64_t>(static_cast<unsigned long>(st.f_type)) & 0xFFFFFFFFu;
}

bool stampsOwnNanosecondTimes(std::uint64_t fileSystemMagic)
{
    static constexpr std::array<std::uint64_t, 4> local = {EXT4_SUPER_MAGIC, BTRFS_SUPER_MAGIC, XFS_SUPER_MAGIC,
                                                           TMPFS_MAGIC};
    // 0, the answer for an unknown file system, matches none of the four, so it yields false.
    for (std::uint64_t magic : local)
        if (magic == fileSystemMagic)
            return true;
    return false;
}

}  // namespace dw::platform
