#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace dw::platform {

// A name for the file system behind a device number that outlives the
// number: "uuid:" and the file system's UUID where its block device has one
// (/dev/disk/by-uuid), else "dev:" and the device number, which a reboot or
// a remount may give to another file system. Reads /proc/self/mountinfo and
// /dev/disk/by-uuid; never fails, never writes.
std::string volumeIdentity(std::uint64_t device);

// The same from a mountinfo text: `uuidOfSource` names the UUID of a mount
// source ("/dev/sda1"), or "" when it has none. Lets the rule be checked on
// any table.
std::string volumeIdentityFrom(std::uint64_t device, std::string_view mountinfo,
                               const std::function<std::string(const std::string& source)>& uuidOfSource);

}  // namespace dw::platform
