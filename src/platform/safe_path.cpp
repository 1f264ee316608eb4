/*
 * Resolves clean absolute paths without following symbolic links, handing back descriptors owned
 * by UniqueFd. openFolderNoFollow tries a single openat2 with RESOLVE_NO_SYMLINKS first. When the
 * kernel cannot answer that way, it walks from "/" one component at a time with O_NOFOLLOW.
 * openParentNoFollow builds on it to return a folder handle and a leaf name, and statNoFollow runs
 * fstatat on that pair. writeAll is a separate loop that writes until every byte is out.
 */
#include "platform/safe_path.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <string>

namespace dw::platform {

// The other's descriptor is released first; reset then closes the one held before and adopts it.
UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
}

void UniqueFd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

namespace {

// Calls `visit(component)` for each component of a clean absolute path.
template <typename Visit>
bool forEachComponent(std::string_view path, Visit&& visit) {
    // Starts past the leading '/'. "/a/b/" visits "a" then "b" with no empty part for the trailing
    // slash, while "/a//b" visits "a", "" and "b". A visit returning false stops the walk and the
    // result.
    std::size_t pos = 1;
    while (pos < path.size()) {
        std::size_t end = path.find('/', pos);
        if (end == std::string_view::npos) end = path.size();
        if (!visit(path.substr(pos, end - pos))) return false;
        pos = end + 1;
    }
    return true;
}

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// One openat2() call with RESOLVE_NO_SYMLINKS where the kernel has it.
// Returns -1 with errno set when the kernel refused the path for a reason
// the component walk would find too, and -2 when only the walk can tell
// (no openat2, a seccomp filter, a path longer than PATH_MAX).
int openFolderAtOnce(const std::string& path) {
    struct open_how how {};
    how.flags = static_cast<std::uint64_t>(kFolderFlags);
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    long fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    // These errnos say the call or its flags were refused, not the path, so -2 sends the caller to
    // the component walk; any other errno is a verdict the walk would reach too.
    switch (errno) {
    case ENOSYS: case EPERM: case E2BIG: case EINVAL: case ENAMETOOLONG: case EAGAIN:
        return -2;
    default:
        return -1;
    }
}

}  // namespace

bool isCleanAbsolutePath(std::string_view path) {
    if (path.empty() || path.front() != '/') return false;
    if (path == "/") return true;
    // Only one trailing slash is dropped: "/a//" still ends in '/' after that and is rejected, and
    // "/a/./b" fails on its "." part.
    if (path.back() == '/') path.remove_suffix(1);  // a folder's trailing '/'
    if (path.empty() || path.back() == '/') return false;
    return forEachComponent(path, [](std::string_view part) {
        return !part.empty() && part != "." && part != "..";
    });
}

UniqueFd openFolderNoFollow(std::string_view path, int& error) {
    error = 0;
    if (!isCleanAbsolutePath(path)) {
        error = EINVAL;
        return {};
    }
    // Paths of PATH_MAX or more skip the single call and go straight to the walk.
    if (path.size() < PATH_MAX) {
        int fd = openFolderAtOnce(std::string(path));
        if (fd >= 0) return UniqueFd(fd);
        if (fd == -1) {
            error = errno;
            return {};
        }
    }
    // Each openat is relative to the previous folder's handle, so the whole path is never passed
    // to the kernel at once. A link anywhere on the way fails with O_NOFOLLOW and O_DIRECTORY
    // instead of being followed, and reset closes the folder just left.
    UniqueFd current(::open("/", kFolderFlags));
    if (!current.valid()) {
        error = errno;
        return {};
    }
    std::string name;
    bool ok = forEachComponent(path, [&](std::string_view part) {
        if (part.empty()) return true;  // the trailing '/'
        name.assign(part);
        int next = ::openat(current.get(), name.c_str(), kFolderFlags);
        if (next < 0) {
            error = errno;
            return false;
        }
        current.reset(next);
        return true;
    });
    if (!ok) return {};
    return current;
}

ParentAndLeaf openParentNoFollow(std::string_view path) {
    ParentAndLeaf result;
    if (!isCleanAbsolutePath(path)) {
        result.error = EINVAL;
        return result;
    }
    // With the trailing '/' dropped, "/a/b/" gives leaf "b" and parent "/a/", and "/a" gives
    // parent "/". The leaf is filled in only when the parent opened.
    if (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    std::size_t slash = path.rfind('/');
    if (path == "/" || slash == std::string_view::npos) {
        result.error = EINVAL;  // "/" has no parent to act through
        return result;
    }
    result.parent = openFolderNoFollow(path.substr(0, slash + 1), result.error);
    if (result.parent.valid()) result.leaf.assign(path.substr(slash + 1));
    return result;
}

int statNoFollow(std::string_view path, struct stat& st) {
    ParentAndLeaf found = openParentNoFollow(path);
    if (!found.parent.valid()) return found.error;
    // AT_SYMLINK_NOFOLLOW describes a link at the leaf itself rather than its target.
    if (::fstatat(found.parent.get(), found.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    return 0;
}

bool writeAll(int fd, const void* data, std::size_t size)
{
    const char* next = static_cast<const char*>(data);
    while (size > 0) {
        // EINTR retries the same piece. A zero-byte write counts as failure, so the loop cannot
        // spin.
        const ssize_t written = ::write(fd, next, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        next += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace dw::platform
