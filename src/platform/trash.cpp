#include "platform/trash.h"

#include "platform/safe_path.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <utility>

// The move into the Trash is our own: GIO's g_file_trash and Qt's
// QFile::moveToTrash take a path and resolve it again, so a folder on the way
// swapped for a link after our check would send another file to the Trash.
// Here the entry is renamed from the handle of the folder it was checked in.

namespace dw::platform {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool sameEntry(const struct stat& now, const struct stat& expected)
{
    return now.st_dev == expected.st_dev && now.st_ino == expected.st_ino &&
           (now.st_mode & S_IFMT) == (expected.st_mode & S_IFMT);
}

TrashMoveWatch& trashMoveWatch()
{
    static TrashMoveWatch watch;
    return watch;
}

// Ours alone: our own, and writable by no one else (a folder others may
// write is theirs to fill, unless it is sticky).
bool ownedAlone(const struct stat& st)
{
    const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    return st.st_uid == ::geteuid() && (!othersWrite || (st.st_mode & S_ISVTX) != 0);
}

// A Trash folder's files/ and info/, and how its .trashinfo names a path.
struct TrashFolder {
    UniqueFd files;
    UniqueFd info;
    // The mount point the paths are written relative to; "" for absolute paths.
    std::string topdir;
};

// Opens (making it 0700 when missing) the folder `name` of `parentFd`, never
// through a link; it must be ours alone.
UniqueFd openOwnFolder(int parentFd, const char* name)
{
    if (::mkdirat(parentFd, name, S_IRWXU) != 0 && errno != EEXIST)
        return {};
    UniqueFd fd(::openat(parentFd, name, kFolderFlags));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !ownedAlone(st))
        return {};
    return fd;
}

std::optional<TrashFolder> openParts(int trashFd, std::string topdir)
{
    TrashFolder trash;
    trash.files = openOwnFolder(trashFd, "files");
    trash.info = openOwnFolder(trashFd, "info");
    if (!trash.files.valid() || !trash.info.valid())
        return std::nullopt;
    trash.topdir = std::move(topdir);
    return trash;
}

// The device of `path`, or of its nearest folder that exists.
std::optional<dev_t> deviceOf(std::string path)
{
    for (;;) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0)
            return st.st_dev;
        auto slash = path.rfind('/');
        if (errno != ENOENT || slash == std::string::npos || path == "/")
            return std::nullopt;
        path.resize(slash == 0 ? 1 : slash);
    }
}

// Makes `path` and the folders above it that are missing, each 0700.
bool makeFolders(const std::string& path)
{
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), S_IRWXU) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

// The home Trash `folder` on `device`, made when missing. The way to it is
// the user's own setting and may pass links; the Trash itself must be ours.
std::optional<TrashFolder> openHomeTrash(const std::string& folder, dev_t device)
{
    if (!makeFolders(folder))
        return std::nullopt;
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !ownedAlone(st) || st.st_dev != device)
        return std::nullopt;
    return openParts(fd.get(), {});
}

struct MountPlace {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t mountId = 0;  // 0 when the kernel does not say
    bool mountRoot = false;
};

std::optional<MountPlace> placeOf(int fd)
{
    struct statx sx {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_NO_AUTOMOUNT, STATX_INO | STATX_MNT_ID, &sx) != 0)
        return std::nullopt;
    MountPlace place;
    place.device = (static_cast<std::uint64_t>(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
    place.inode = sx.stx_ino;
    place.mountId = (sx.stx_mask & STATX_MNT_ID) ? sx.stx_mnt_id : 0;
    place.mountRoot = (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) &&
                      (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
    return place;
}

// The top folder of the mount holding the open folder `folderFd` (whose
// path is `folder`), found by going up "..": its handle, and its path.
UniqueFd openTopdir(int folderFd, std::string folder, std::string& topdir)
{
    UniqueFd current(::fcntl(folderFd, F_DUPFD_CLOEXEC, 0));
    for (int depth = 0; current.valid() && depth < (1 << 20); ++depth) {
        const auto here = placeOf(current.get());
        if (!here)
            return {};
        if (here->mountRoot || folder == "/")
            break;
        UniqueFd up(::openat(current.get(), "..", kFolderFlags));
        const auto above = up.valid() ? placeOf(up.get()) : std::nullopt;
        if (!above)
            return {};
        if (above->device != here->device ||
            (above->mountId != 0 && here->mountId != 0 && above->mountId != here->mountId) ||
            above->inode == here->inode)
            break;
        current = std::move(up);
        folder.resize(folder.rfind('/') == 0 ? 1 : folder.rfind('/'));
    }
    topdir = folder;
    return current;
}

// $topdir/.Trash/$UID when the administrator made $topdir/.Trash a sticky
// folder (never a link), else $topdir/.Trash-$UID.
std::optional<TrashFolder> topdirTrash(int folderFd, const std::string& folder)
{
    std::string topdir;
    UniqueFd top = openTopdir(folderFd, folder, topdir);
    if (!top.valid())
        return std::nullopt;
    const std::string uid = std::to_string(::geteuid());
    struct stat shared {};
    if (::fstatat(top.get(), ".Trash", &shared, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(shared.st_mode) &&
        (shared.st_mode & S_ISVTX)) {
        UniqueFd admin(::openat(top.get(), ".Trash", kFolderFlags));
        struct stat st {};
        if (admin.valid() && ::fstat(admin.get(), &st) == 0 && sameEntry(st, shared) && (st.st_mode & S_ISVTX)) {
            UniqueFd own = openOwnFolder(admin.get(), uid.c_str());
            if (own.valid())
                if (auto trash = openParts(own.get(), topdir))
                    return trash;
        }
    }
    UniqueFd own = openOwnFolder(top.get(), (".Trash-" + uid).c_str());
    if (!own.valid())
        return std::nullopt;
    return openParts(own.get(), topdir);
}

// Percent-encodes all but unreserved characters and '/', as freedesktop's
// Trash layout asks and trash-cli and GIO decode.
std::string percentEncoded(const std::string& path)
{
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

std::string infoText(const TrashFolder& trash, const std::string& path)
{
    std::string shown = path;
    if (!trash.topdir.empty()) {
        const std::string prefix = trash.topdir == "/" ? "/" : trash.topdir + "/";
        if (path.compare(0, prefix.size(), prefix) == 0)
            shown = path.substr(prefix.size());  // relative to the mount, as both readers expect
    }
    char date[32] = "";
    const std::time_t now = std::time(nullptr);
    struct tm local {};
    if (::localtime_r(&now, &local))
        std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    return "[Trash Info]\nPath=" + percentEncoded(shown) + "\nDeletionDate=" + date + "\n";
}

// `name` cut (at a character's start) so that "NAME.NNNN.trashinfo" fits a name.
std::string trashBaseName(const std::string& name)
{
    constexpr std::size_t kRoom = NAME_MAX - sizeof(".trashinfo") - 6;
    std::string base = name;
    if (base.size() > kRoom) {
        base.resize(kRoom);
        while (!base.empty() && (static_cast<unsigned char>(base.back()) & 0xC0) == 0x80)
            base.pop_back();
        if (!base.empty() && (static_cast<unsigned char>(base.back()) & 0x80))
            base.pop_back();  // the lead byte of the character cut
    }
    return base;
}

enum class Put { Done, Vanished, CrossDevice, Failed };

// Writes the .trashinfo under the first free name, then renames the entry
// into files/ under the same name; takes the .trashinfo away again when the
// entry does not arrive or is not `expected` once there (it goes back).
Put putInto(const TrashFolder& trash, int folderFd, const std::string& name, const std::string& path,
            const struct stat& expected)
{
    const std::string text = infoText(trash, path);
    const std::string base = trashBaseName(name);
    for (int n = 1; n < 10000; ++n) {
        const std::string trashName = n == 1 ? base : base + "." + std::to_string(n);
        const std::string infoName = trashName + ".trashinfo";
        UniqueFd info(::openat(trash.info.get(), infoName.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
        if (!info.valid()) {
            if (errno == EEXIST)
                continue;
            return Put::Failed;
        }
        const bool written = writeAll(info.get(), text) && ::close(info.release()) == 0;
        auto dropInfo = [&] { (void)::unlinkat(trash.info.get(), infoName.c_str(), 0); };
        if (!written) {
            dropInfo();
            return Put::Failed;
        }
        const TrashMoveWatch& watch = trashMoveWatch();
        if (watch.beforeMove)
            watch.beforeMove();
        if (::renameat2(folderFd, name.c_str(), trash.files.get(), trashName.c_str(), RENAME_NOREPLACE) != 0) {
            const int error = errno;
            dropInfo();
            if (error == EEXIST)
                continue;  // a file without its .trashinfo holds that name
            if (error == ENOENT)
                return Put::Vanished;
            return error == EXDEV ? Put::CrossDevice : Put::Failed;
        }
        if (watch.afterMove)
            watch.afterMove(trash.files.get(), trashName);
        struct stat arrived {};
        if (::fstatat(trash.files.get(), trashName.c_str(), &arrived, AT_SYMLINK_NOFOLLOW) == 0 &&
            sameEntry(arrived, expected))
            return Put::Done;
        // Exchanged for another entry between the check and the rename: it goes back.
        if (::renameat2(trash.files.get(), trashName.c_str(), folderFd, name.c_str(), RENAME_NOREPLACE) == 0)
            dropInfo();
        return Put::Failed;
    }
    return Put::Failed;
}

TrashResult resultOf(Put put)
{
    switch (put) {
    case Put::Done:
        return TrashResult::Trashed;
    case Put::Vanished:
        return TrashResult::Vanished;
    case Put::CrossDevice:
        return TrashResult::NoTrash;
    case Put::Failed:
        break;
    }
    return TrashResult::Failed;
}

std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

void watchTrashMoveForTests(TrashMoveWatch watch) { trashMoveWatch() = std::move(watch); }

TrashResult moveToTrashAt(int folderFd, const std::string& name, const std::string& rawPath,
                          const struct stat& expected)
{
    std::string path = rawPath;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    struct stat now {};
    if (::fstatat(folderFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? TrashResult::Vanished : TrashResult::Failed;
    if (!sameEntry(now, expected) || !isCleanAbsolutePath(path) || path == "/")
        return TrashResult::Failed;
    // The home's file system has the home Trash and no other: one that cannot
    // be used is a failure, never a reason to make a Trash at its top folder.
    const std::string homeTrash = homeTrashFolder();
    if (!homeTrash.empty() && deviceOf(homeTrash) == now.st_dev) {
        auto home = openHomeTrash(homeTrash, now.st_dev);
        if (!home)
            return TrashResult::Failed;
        const Put put = putInto(*home, folderFd, name, path, expected);
        if (put != Put::CrossDevice)
            return resultOf(put);  // else another mount of the home's file system
    }
    auto trash = topdirTrash(folderFd, folderOf(path));
    if (!trash)
        return TrashResult::NoTrash;
    return resultOf(putInto(*trash, folderFd, name, path, expected));
}

TrashResult moveToTrash(const std::string& path)
{
    ParentAndLeaf found = openParentNoFollow(path);
    if (!found.parent.valid())
        return found.error == ENOENT ? TrashResult::Vanished : TrashResult::Failed;
    struct stat st {};
    if (::fstatat(found.parent.get(), found.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? TrashResult::Vanished : TrashResult::Failed;
    return moveToTrashAt(found.parent.get(), found.leaf, path, st);
}

std::string homeTrashFolder()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/')
        return std::string(data) + "/Trash";
    const char* home = std::getenv("HOME");
    std::string base;
    if (home && home[0] == '/') {
        base = home;
    } else if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir) {
        base = pw->pw_dir;
    }
    if (base.empty())
        return {};
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return (base == "/" ? std::string() : base) + "/.local/share/Trash";
}

}  // namespace dw::platform
