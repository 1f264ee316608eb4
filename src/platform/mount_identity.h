#pragma once

#include <cstdint>
#include <string>

namespace dw::platform {

// The id of this boot of the kernel (/proc/sys/kernel/random/boot_id), a
// new one after every start; "" when it cannot be read. Never writes.
std::string bootId();

// The mount that the open file `fd` (O_PATH will do) was reached through:
// "u" and the kernel's never-reused id where it gives one (Linux 6.8 and
// later), else "m" and the id it may give to another mount once this one
// is gone (statx STATX_MNT_ID, else the mnt_id of /proc/self/fdinfo). ""
// when neither can be had. Never changes the file.
std::string mountKey(int fd);

// The statfs f_type magic of the file system `fd` lies on; 0 when unknown.
std::uint64_t fileSystemMagic(int fd);

// True for the local file systems whose times are stamped by this machine's
// own clock to the nanosecond (ext4, btrfs, XFS, tmpfs): there a rewrite
// always moves a time. False for network file systems (times from the
// server's clock), FUSE, FAT (2-second times) and whatever else is not known.
bool stampsOwnNanosecondTimes(std::uint64_t fileSystemMagic);

}  // namespace dw::platform
