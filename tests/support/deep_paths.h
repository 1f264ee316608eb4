#pragma once

// Trees deeper than PATH_MAX (4096 bytes), which no single path call can
// reach: they are built and read through folder handles.

#include "platform/safe_path.h"
#include "support/temp_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>

namespace dwtest {

// Makes folders below the folder `base` (names of 200 bytes) until the
// path is longer than `length` bytes; each belongs to the ordinary test
// account, as TempTree's do. Returns the deepest folder's path ("" on failure).
inline std::string makeDeepFolder(const std::string& base, std::size_t length = PATH_MAX + 200)
{
    int error = 0;
    dw::platform::UniqueFd folder = dw::platform::openFolderNoFollow(base, error);
    std::string path = base;
    while (path.back() == '/')
        path.pop_back();
    const std::string name(200, 'd');
    while (folder.valid() && path.size() <= length) {
        if (::mkdirat(folder.get(), name.c_str(), 0755) != 0)
            return {};
        if (TempTree::runningAsRoot())
            (void)::fchownat(folder.get(), name.c_str(), TempTree::userUid(), TempTree::userUid(),
                             AT_SYMLINK_NOFOLLOW);
        folder.reset(::openat(folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        path += '/' + name;
    }
    return folder.valid() ? path : std::string();
}

// Writes `content` to the file `path` (any length), owned as TempTree's files.
inline bool writeDeep(const std::string& path, const std::string& content)
{
    dw::platform::ParentAndLeaf found = dw::platform::openParentNoFollow(path);
    if (!found.parent.valid())
        return false;
    const int fd = ::openat(found.parent.get(), found.leaf.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    if (TempTree::runningAsRoot())
        (void)::fchown(fd, TempTree::userUid(), TempTree::userUid());
    return ::close(fd) == 0 && written;
}

// True when something has the name `path` (any length).
inline bool existsDeep(const std::string& path)
{
    struct stat st {};
    return dw::platform::statNoFollow(path, st) == 0;
}

// Sets the mode of the folder or file `path` (any length).
inline bool chmodDeep(const std::string& path, mode_t mode)
{
    dw::platform::ParentAndLeaf found = dw::platform::openParentNoFollow(path);
    return found.parent.valid() && ::fchmodat(found.parent.get(), found.leaf.c_str(), mode, 0) == 0;
}

}  // namespace dwtest
