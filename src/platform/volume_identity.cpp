/*
 * Turns a device number into a name that survives reboots and remounts. volumeIdentity reads the
 * process's mount table and passes it, with the /dev/disk/by-uuid lookup, to volumeIdentityFrom.
 * That function scans for the mount line whose major:minor matches, takes the source field after
 * the "-" separator and asks the lookup for its UUID. The first matching line whose source has a
 * UUID gives "uuid:" and that UUID; otherwise the result is "dev:major:minor".
 */
#include "platform/volume_identity.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <sstream>

namespace dw::platform {

namespace {

std::string deviceKey(std::uint64_t device)
{
    return "dev:" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

// The UUID whose /dev/disk/by-uuid link leads to the block device `source`.
std::string uuidOfBlockDevice(const std::string& source)
{
    struct stat device {};
    // Only sources under /dev/ that are block devices are looked up, so a source such as "tmpfs"
    // or "server:/share" gives "" at once.
    if (source.rfind("/dev/", 0) != 0 || ::stat(source.c_str(), &device) != 0 || !S_ISBLK(device.st_mode))
        return {};
    const std::string folder = "/dev/disk/by-uuid/";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return {};
    std::string found;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        struct stat linked {};
        // stat follows the by-uuid link, so st_rdev is that of the block device the link leads to,
        // and it is compared with the source's own st_rdev.
        if (::stat((folder + entry->d_name).c_str(), &linked) == 0 && S_ISBLK(linked.st_mode) &&
            linked.st_rdev == device.st_rdev) {
            found = entry->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

}  // namespace

std::string volumeIdentityFrom(std::uint64_t device, std::string_view mountinfo,
                               const std::function<std::string(const std::string& source)>& uuidOfSource)
{
    // For example, device major 8, minor 1 gives "8:1", which is compared with the third field of
    // each line.
    const std::string wanted = std::to_string(major(device)) + ":" + std::to_string(minor(device));
    std::istringstream lines{std::string(mountinfo)};
    std::string line;
    while (std::getline(lines, line)) {
        // id parent major:minor root mountpoint options [optional...] - type source super
        std::istringstream fields(line);
        std::string id, parent, numbers;
        if (!(fields >> id >> parent >> numbers) || numbers != wanted)
            continue;
        std::string field;
        // Skips the root, mount point, options and any optional fields up to the "-" separator. A
        // line without one leaves no type and source and is skipped below.
        while (fields >> field && field != "-") {
        }
        std::string type, source;
        if (!(fields >> type >> source))
            continue;
        const std::string uuid = uuidOfSource(source);
        if (!uuid.empty())
            return "uuid:" + uuid;
    }
    return deviceKey(device);
}

std::string volumeIdentity(std::uint64_t device)
{
    std::ifstream file("/proc/self/mountinfo");
    std::stringstream text;
    text << file.rdbuf();
    return volumeIdentityFrom(device, text.str(), uuidOfBlockDevice);
}

}  // namespace dw::platform
