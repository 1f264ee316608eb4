/*
 * Turns a stat result into a FileStatus with nanosecond times and DOS-style attribute bits, and
 * compares files by metadata or content. The System bit comes from isSystemFile, which checks the
 * path's first components against operating-system folders and the owner against UID_MIN, read
 * once from /etc/login.defs. sameBytes reads both files with readExactly in 64 KiB pieces.
 */
#include "platform/file_status.h"

#include "platform/safe_path.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <cerrno>

#include <fstream>
#include <sstream>

namespace dw::platform {

std::int64_t toNanoseconds(const struct timespec& ts)
{
    // Example: 2 s and 5 ns give 2000000005.
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

bool sameSizeAndTimes(const struct stat& a, const struct stat& b)
{
    // ctime is compared too: any change to contents or metadata moves it, and unlike mtime it
    // cannot be set back.
    return a.st_size == b.st_size && toNanoseconds(a.st_mtim) == toNanoseconds(b.st_mtim) &&
           toNanoseconds(a.st_ctim) == toNanoseconds(b.st_ctim);
}

static uid_t readUidMin()
{
    std::ifstream in("/etc/login.defs");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        long value = 0;
        // Only a line whose first word is exactly UID_MIN with a positive number counts; a
        // commented line or a missing file leads to 1000.
        if (words >> key && key == "UID_MIN" && words >> value && value > 0)
            return static_cast<uid_t>(value);
    }
    return 1000;
}

uid_t systemUidLimit()
{
    static const uid_t limit = readUidMin();
    return limit;
}

bool readExactly(int fd, std::uint64_t offset, void* out, std::size_t bytes)
{
    char* data = static_cast<char*>(out);
    std::size_t done = 0;
    while (done < bytes) {
        const ssize_t got = ::pread(fd, data + done, bytes - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        // A zero read means the file ended early; errno is set to EIO so the caller still sees a
        // cause.
        if (got <= 0) {
            if (got == 0)
                errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

bool sameBytes(int a, int b, std::uint64_t size)
{
    constexpr std::size_t kPiece = 64 * 1024;
    std::unique_ptr<char[]> first(new char[kPiece]);
    std::unique_ptr<char[]> second(new char[kPiece]);
    for (std::uint64_t offset = 0; offset < size; offset += kPiece) {
        // Example: 100 KiB compares 64 KiB, then 36 KiB; a file shorter than size makes
        // readExactly fail, so the answer is false.
        const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, size - offset));
        if (!readExactly(a, offset, first.get(), length) || !readExactly(b, offset, second.get(), length) ||
            std::memcmp(first.get(), second.get(), length) != 0)
            return false;
    }
    return true;
}

namespace {

bool isOperatingSystemPlace(std::string_view folder, std::string_view name)
{
    if (folder.empty() || folder.front() != '/')
        return false;
    // The first two components of folder + name, without building the path.
    std::string_view first = name;
    std::string_view second;
    if (folder.size() > 1) {
        std::string_view rest = folder.substr(1);
        std::size_t slash = rest.find('/');
        first = rest.substr(0, slash);
        std::string_view after = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        // Example: folder "/var/" with name "tmp" gives var then tmp, not a system place;
        // "/var/log/" with any name is one, as is "/" with name etc.
        second = after.empty() ? name : after.substr(0, after.find('/'));
    }
    for (std::string_view own : {"bin", "boot", "etc", "opt", "sbin", "usr"})
        if (first == own)
            return true;
    // Any first component starting with lib matches, lib64 as well as lib.
    if (first.substr(0, 3) == "lib")
        return true;
    return first == "var" && second != "tmp";
}

}  // namespace

bool isSystemFile(const struct stat& st, std::string_view folder, std::string_view name)
{
    return isSystemFile(st, folder, name, ::geteuid());
}

bool isSystemFile(const struct stat& st, std::string_view folder, std::string_view name, uid_t user)
{
    if (isOperatingSystemPlace(folder, name))
        return true;
    // An owner below the limit marks a system file, unless that owner is the user.
    return st.st_uid < systemUidLimit() && st.st_uid != user;
}

std::uint8_t attributesFrom(const struct stat& st, std::string_view folder, std::string_view name)
{
    return attributesFrom(st, folder, name, ::geteuid());
}

std::uint8_t attributesFrom(const struct stat& st, std::string_view folder, std::string_view name,
                            uid_t user)
{
    std::uint8_t bits = 0;
    if (S_ISDIR(st.st_mode))
        bits |= attr::Folder;
    else if (S_ISREG(st.st_mode))
        bits |= attr::Archive;
    // ReadOnly looks only at the owner's write bit; a link or device gets neither Folder nor
    // Archive.
    if ((st.st_mode & S_IWUSR) == 0)
        bits |= attr::ReadOnly;
    if (!name.empty() && name.front() == '.')
        bits |= attr::Hidden;
    if (isSystemFile(st, folder, name, user))
        bits |= attr::System;
    return bits;
}

FileStatus statusFrom(const struct stat& st, std::string_view path)
{
    // Trailing slashes are stripped so the name taken is the last component rather than empty.
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    std::string_view name = fileNameOf(path);
    std::string_view folder = path.substr(0, path.size() - name.size());
    FileStatus status;
    status.size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
    status.accessNs = toNanoseconds(st.st_atim);
    status.modifyNs = toNanoseconds(st.st_mtim);
    status.changeNs = toNanoseconds(st.st_ctim);
    status.device = st.st_dev;
    status.inode = st.st_ino;
    status.allocated = static_cast<std::uint64_t>(st.st_blocks) * 512;
    status.mode = st.st_mode;
    status.owner = st.st_uid;
    status.attributes = attributesFrom(st, folder, name);
    return status;
}

std::optional<FileStatus> statPath(const std::string& path)
{
    struct stat st {};
    // statNoFollow is tried only when lstat fails with ENAMETOOLONG; any other failure gives
    // nullopt.
    if (::lstat(path.c_str(), &st) != 0 && (errno != ENAMETOOLONG || statNoFollow(path, st) != 0))
        return std::nullopt;
    return statusFrom(st, path);
}

bool entryGone(const std::string& path)
{
    struct stat st {};
    // Only ENOENT counts as gone; any other result leaves the entry counted as present.
    return statNoFollow(path, st) == ENOENT;
}

}  // namespace dw::platform
