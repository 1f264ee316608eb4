#include "engine/search/empty_folders.h"

#include "platform/safe_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace dw {

namespace {

// Deeper chains of empty folders are not proved: each level holds a handle.
constexpr int kMaxDepth = 256;

// The parent folder of a folder path ending with '/' ("/a/b/" gives "/a/"); "" at the root.
std::string parentFolder(const std::string& folder)
{
    if (folder.size() < 2)
        return {};
    const auto slash = folder.rfind('/', folder.size() - 2);
    return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

struct FolderProof {
    Progress& progress;
    std::vector<std::string>& tops;  // empty subfolders of folders that are not empty
};

// True when the open folder `fd` (on `device`) holds only empty folders.
// When it does not, its empty subfolders go to proof.tops. Takes `fd`.
bool onlyEmptyFolders(int fd, std::uint64_t device, const std::string& path, int depth, FolderProof& proof)
{
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool empty = !proof.progress.cancelled();
    std::vector<std::string> emptyChildren;
    while (const dirent* item = ::readdir(dir)) {
        if (std::strcmp(item->d_name, ".") == 0 || std::strcmp(item->d_name, "..") == 0)
            continue;
        struct statx sx {};
        if (::statx(::dirfd(dir), item->d_name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE, &sx) != 0 ||
            !S_ISDIR(sx.stx_mode) || makedev(sx.stx_dev_major, sx.stx_dev_minor) != device ||
            ((sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT)) ||
            depth >= kMaxDepth) {
            empty = false;
            continue;
        }
        const std::string child = path + "/" + item->d_name;
        const int childFd =
            ::openat(::dirfd(dir), item->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (childFd >= 0 && onlyEmptyFolders(childFd, device, child, depth + 1, proof))
            emptyChildren.push_back(child);
        else
            empty = false;
    }
    ::closedir(dir);
    if (!empty)
        proof.tops.insert(proof.tops.end(), emptyChildren.begin(), emptyChildren.end());
    return empty;
}

// Proves the folder at `path` (no trailing '/'); true when it is empty as a whole.
bool proveFolder(const std::string& path, FolderProof& proof)
{
    int error = 0;
    platform::UniqueFd fd = platform::openFolderNoFollow(path, error);
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0)
        return false;
    return onlyEmptyFolders(fd.release(), st.st_dev, path, 0, proof);
}

}  // namespace

bool holdsOnlyEmptyFolders(const std::string& path)
{
    Progress progress;
    std::vector<std::string> tops;
    FolderProof proof{progress, tops};
    std::string clean = path;
    while (clean.size() > 1 && clean.back() == '/')
        clean.pop_back();
    return proveFolder(clean, proof);
}

std::vector<FileEntry> findEmptyFolders(const ScanList& list, Progress& progress)
{
    // Folders that hold a listed file, and every folder above them.
    std::unordered_set<std::string> occupied;
    const void* lastFolder = nullptr;
    for (std::size_t i = 0; i < list.slots(); ++i) {
        const FileEntry& entry = list[i];
        if (entry.isFolder() || entry.folder().empty() || entry.folderId() == lastFolder)
            continue;
        lastFolder = entry.folderId();
        for (std::string folder(entry.folder()); !folder.empty() && occupied.insert(folder).second;)
            folder = parentFolder(folder);
    }
    // The folder entries without a listed file below, by their path with '/'.
    std::unordered_map<std::string, std::size_t> candidates;
    for (std::size_t i = 0; i < list.slots(); ++i)
        if (list[i].isFolder() && !list.taken(i) && !occupied.count(list[i].path() + "/"))
            candidates.emplace(list[i].path() + "/", i);

    std::vector<FileEntry> found;
    std::vector<std::string> tops;
    FolderProof proof{progress, tops};
    for (std::size_t i = 0; i < list.slots() && !progress.cancelled(); ++i) {
        const FileEntry& entry = list[i];
        if (!entry.isFolder() || list.taken(i) || entry.folder().empty() ||
            candidates.count(std::string(entry.folder())) ||
            !candidates.count(entry.path() + "/"))
            continue;  // not a candidate, or one below another candidate
        progress.setFolder(entry.path());
        tops.clear();
        if (proveFolder(entry.path(), proof)) {
            found.push_back(entry);
            continue;
        }
        std::sort(tops.begin(), tops.end());
        for (const std::string& top : tops)
            if (auto at = candidates.find(top + "/"); at != candidates.end())
                found.push_back(list[at->second]);
    }
    return found;
}

}  // namespace dw
