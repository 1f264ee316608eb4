/*
 * Lists the mounted file systems that count as fixed drives, reports their capacity and geometry,
 * and formats byte counts as text. fixedDrives takes the disk mount points, finds the device last
 * mounted on each, and drops it when isRemovableDevice finds a removable or USB disk under the
 * /sys-like tree. driveFigures combines statvfs block counts with the device's logical sector
 * size, which logicalSectorSize reads from /sys. The three text helpers format a count exactly,
 * grouped, or scaled to a unit.
 */
#include "engine/tools/drive_info.h"

#include "platform/mounts.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <charconv>
#include <filesystem>
#include <fstream>

namespace dw {

namespace {

// Missing files, text that is not a number, and 0 all give nullopt, so a size of 0 is treated as
// unknown.
std::optional<std::uint64_t> readNumber(const std::string& path)
{
    std::ifstream in(path);
    std::uint64_t value = 0;
    if (!(in >> value) || value == 0)
        return std::nullopt;
    return value;
}

}  // namespace

std::vector<FixedDrive> fixedDrives()
{
    const auto table = platform::readMountTable();
    // Without a readable mount table, an empty one is used.
    return fixedDrives(table ? *table : std::vector<platform::MountEntry>{}, "/sys");
}

std::vector<FixedDrive> fixedDrives(const std::vector<platform::MountEntry>& table, const std::string& sysRoot)
{
    std::vector<FixedDrive> drives;
    for (const std::string& point : platform::diskMountPoints(table)) {
        FixedDrive drive{point, {}};
        // The last mount on a point is the one seen there.
        for (const platform::MountEntry& entry : table) {
            // Normalized to a trailing '/' to match `point`: "/home" becomes "/home/".
            std::string mounted = entry.mountPoint;
            if (mounted.empty() || mounted.back() != '/')
                mounted.push_back('/');
            // Later entries overwrite earlier ones, so the last mount on a point wins. A device
            // that is not an absolute path does not replace one already found.
            if (mounted == point && !entry.device.empty() && entry.device[0] == '/')
                drive.device = entry.device;
        }
        // "/" holds the running system, whatever it was started from.
        if (point != "/" && !drive.device.empty() && isRemovableDevice(drive.device, sysRoot))
            continue;
        drives.push_back(std::move(drive));
    }
    return drives;
}

bool isRemovableDevice(const std::string& device, const std::string& sysRoot)
{
    // The kernel's name of the node: links such as /dev/disk/by-uuid/... followed.
    std::error_code error;
    std::filesystem::path node = device;
    // Links are followed for at most 40 hops, so a loop ends. A relative target is joined to the
    // link's folder: /dev/disk/by-uuid/... pointing to ../../sda1 gives /dev/sda1.
    for (int hops = 0; hops < 40 && std::filesystem::is_symlink(node, error); ++hops) {
        const std::filesystem::path target = std::filesystem::read_symlink(node, error);
        if (error)
            break;
        node = (target.is_absolute() ? target : node.parent_path() / target).lexically_normal();
    }
    const std::string name = node.filename().string();
    if (name.empty())
        return false;
    const std::filesystem::path entry = std::filesystem::path(sysRoot) / "class" / "block" / name;
    // canonical resolves the class/block link to the device's own folder, where the "partition"
    // file is looked for.
    const std::filesystem::path resolved = std::filesystem::canonical(entry, error);
    if (error)
        return false;
    // A partition's folder lies inside its disk's folder.
    const bool partition = std::filesystem::exists(resolved / "partition", error);
    // For "sda1" the partition's parent folder gives the disk "sda"; a whole disk keeps its own
    // name.
    const std::string disk = partition ? resolved.parent_path().filename().string() : name;
    const std::filesystem::path block = std::filesystem::path(sysRoot) / "block" / disk;
    // A nullopt from readNumber never equals 1, so an unreadable flag falls through to the bus
    // test.
    if (readNumber((block / "removable").string()) == 1)
        return true;
    const std::string bus = std::filesystem::canonical(block / "device", error).string();
    return !error && bus.find("/usb") != std::string::npos;
}

std::optional<std::uint64_t> logicalSectorSize(const std::string& device)
{
    struct stat st {};
    if (device.empty() || ::stat(device.c_str(), &st) != 0 || !S_ISBLK(st.st_mode))
        return std::nullopt;
    // Names the node's folder by its major:minor number, taken from st_rdev.
    const std::string base = "/sys/dev/block/" + std::to_string(major(st.st_rdev)) + ":" +
                             std::to_string(minor(st.st_rdev));
    // A partition has no queue of its own; its disk, one folder up, has.
    if (auto size = readNumber(base + "/queue/logical_block_size"))
        return size;
    return readNumber(base + "/../queue/logical_block_size");
}

std::optional<DriveFigures> driveFigures(const FixedDrive& drive)
{
    struct statvfs vfs {};
    if (::statvfs(drive.mountPoint.c_str(), &vfs) != 0)
        return std::nullopt;
    DriveFigures figures;
    // Some file systems report f_frsize as 0; f_bsize is used then.
    const std::uint64_t block = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    figures.capacity = static_cast<std::uint64_t>(vfs.f_blocks) * block;
    figures.free = static_cast<std::uint64_t>(vfs.f_bfree) * block;
    figures.used = figures.capacity - figures.free;
    figures.freeClusters = vfs.f_bfree;
    // With a 4096-byte block and 512-byte sectors, this gives 8 sectors per cluster and a
    // 4096-byte cluster. A 1024-byte block over 4096-byte sectors, or a 3000-byte block, makes the
    // block itself the sector, 1 per cluster.
    std::uint64_t sector = logicalSectorSize(drive.device).value_or(512);
    if (block < sector || block % sector != 0)
        sector = block;  // a block smaller than a sector counts as one sector
    figures.bytesPerSector = sector;
    // sector is 0 only when block is 0; the guard avoids dividing by zero then.
    figures.sectorsPerCluster = sector ? block / sector : 0;
    figures.clusterSize = figures.sectorsPerCluster * figures.bytesPerSector;
    return figures;
}

std::string groupedBytes(std::uint64_t bytes)
{
    const std::string digits = std::to_string(bytes);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // For 1234567, seven digits, a blank goes before index 1 and index 4: "1 234 567".
        if (i != 0 && (digits.size() - i) % 3 == 0)
            text.push_back(' ');
        text.push_back(digits[i]);
    }
    return text + " байт";
}

std::string scaledBytes(std::uint64_t bytes)
{
    static constexpr const char* kUnits[] = {" байт", " KB", " MB", " GB", " TB", " PB", " EB"};
    double value = static_cast<double>(bytes);
    std::size_t step = 0;
    // 1610612736 is divided three times, to 1.5, giving "1.50  GB" with two blanks: one added here
    // and one inside the unit. Exactly 1000 stays in байт.
    while (value > 1000 && step + 1 < std::size(kUnits)) {
        value /= 1024;
        ++step;
    }
    char number[64];
    auto result = std::to_chars(number, number + sizeof number, value, std::chars_format::fixed, 2);
    return std::string(number, result.ptr) + " " + kUnits[step];
}

std::string bytesText(std::uint64_t bytes) { return std::to_string(bytes) + " байт"; }

}  // namespace dw
