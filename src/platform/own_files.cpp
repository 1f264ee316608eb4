/*
 * Opens and creates the program's private files for the running account, with every ownership and
 * write-bit check made on the opened descriptor rather than on the path. openOwnFolder climbs
 * through openOrCreate to make missing parents and then vets the folder it reached.
 * createUniqueFile makes a fresh 0600 file inside a folder descriptor such as that one.
 * openOwnFile reads a file only when it passes the same owner test.
 */
#include "platform/own_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>

namespace dw::platform {

namespace {

// Compares against the effective uid: mode 0644 passes, while 0664 or 0646 fails.
bool ownAndPrivate(const struct stat& st)
{
    return st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

int openFolder(const std::string& path)
{
    return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// `folder` without its trailing slashes; "" for the root.
std::string bare(std::string folder)
{
    while (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// Opens `path` (no trailing slash), creating it and its missing parents
// inside folders of this account or of root. `depth` bounds the climb.
int openOrCreate(const std::string& path, int depth)
{
    int fd = openFolder(path.empty() ? "/" : path);
    // The climb ends on success, on any error but ENOENT, at the root, or at depth 0. Example: for
    // "/home/u/.cache/diskwright" with its last two folders missing, depth 4 and depth 3 fail,
    // depth 2 opens /home/u, and .cache then diskwright are made on the way back.
    if (fd >= 0 || errno != ENOENT || path.empty() || depth == 0)
        return fd;
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return -1;
    const std::string leaf = path.substr(slash + 1);
    const int parent = openOrCreate(path.substr(0, slash), depth - 1);
    if (parent < 0)
        return -1;
    struct stat st {};
    int made = -1;
    // EEXIST counts as made, since another process may create the folder in between. O_NOFOLLOW
    // keeps a link at the leaf name from being entered.
    if (::fstat(parent, &st) == 0 && (st.st_uid == ::geteuid() || st.st_uid == 0) &&
        (::mkdirat(parent, leaf.c_str(), 0700) == 0 || errno == EEXIST))
        made = ::openat(parent, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(parent);
    return made;
}

}  // namespace

int openOwnFile(const std::string& path, std::uint64_t& size)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !ownAndPrivate(st)) {
        ::close(fd);
        return -1;
    }
    size = static_cast<std::uint64_t>(st.st_size);
    return fd;
}

int openOwnFolder(const std::string& folder)
{
    // Deep enough for ~/.cache/diskwright and a little more.
    const int fd = openOrCreate(bare(folder), 4);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !ownAndPrivate(st))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int createUniqueFile(int folderFd, const std::string& stem, std::string& name)
{
    static std::atomic<std::uint64_t> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto ticks = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        // The counter makes two calls within one clock tick differ. O_EXCL turns a name clash into
        // EEXIST, which retries up to 100 times; any other error returns at once.
        name = stem + "." + std::to_string(::getpid()) + "-" + std::to_string(ticks ^ counter.fetch_add(1));
        const int fd = ::openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

}  // namespace dw::platform
