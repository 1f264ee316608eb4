#pragma once

// A small ext4 volume, mounted for one test, whose files and folders were all
// last changed days ago: what the temporary-files rules may empty. Files made
// now cannot have an old change time, so the image is written with debugfs
// before it is mounted. Root only (a loop mount).

#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace dwtest {

class AgedVolume {
public:
    ~AgedVolume()
    {
        if (::umount2(at_.c_str(), 0) != 0)
            (void)::umount2(at_.c_str(), MNT_DETACH);
    }
    AgedVolume(const AgedVolume&) = delete;
    AgedVolume& operator=(const AgedVolume&) = delete;

    // Copies the folder `source` (its entries owned by the running account)
    // into the image file `image`, sets every entry's times `age` seconds
    // back, and mounts it at `at`. Null with the reason when that cannot be
    // done here.
    static std::unique_ptr<AgedVolume> mount(const std::string& source, const std::string& image,
                                             const std::string& at, std::int64_t age, std::string& why)
    {
        if (::geteuid() != 0) {
            why = "mounting a loop image needs root";
            return nullptr;
        }
        if (std::system("command -v mkfs.ext4 >/dev/null 2>&1 && command -v debugfs >/dev/null 2>&1") != 0) {
            why = "mkfs.ext4 or debugfs is not installed (e2fsprogs)";
            return nullptr;
        }
        const std::string make = "truncate -s 64M '" + image + "' && mkfs.ext4 -q -d '" + source + "' '" + image +
                                 "' >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0) {
            why = "mkfs.ext4 -d failed";
            return nullptr;
        }
        const std::string commands = image + ".debugfs";
        {
            std::ofstream out(commands);
            const std::string when = "@" + std::to_string(std::time(nullptr) - age);
            for (const auto& entry : std::filesystem::recursive_directory_iterator(source)) {
                const std::string inside = "/" + entry.path().lexically_relative(source).string();
                for (const char* field : {"ctime", "mtime", "atime"})
                    out << "sif " << inside << ' ' << field << ' ' << when << '\n';
            }
        }
        const std::string ageThem = "debugfs -w -f '" + commands + "' '" + image + "' >/dev/null 2>&1";
        const std::string mountIt = "mount -o loop '" + image + "' '" + at + "' >/dev/null 2>&1";
        if (std::system(ageThem.c_str()) != 0) {
            why = "debugfs failed";
            return nullptr;
        }
        if (std::system(mountIt.c_str()) != 0) {
            why = "mount -o loop failed (no loop devices here)";
            return nullptr;
        }
        return std::unique_ptr<AgedVolume>(new AgedVolume(at));
    }

private:
    explicit AgedVolume(std::string at) : at_(std::move(at)) {}
    std::string at_;
};

}  // namespace dwtest
