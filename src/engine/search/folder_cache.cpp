/*
 * Opens files through a few cached folder descriptors. folderFd() finds a slot by the folder's id
 * and path text, otherwise opens the folder without following a link and fills a free slot or
 * replaces the least recently used one. openFile() then opens the name relative to that
 * descriptor, or by full path when the entry has no folder or the capacity is zero.
 */
#include "engine/search/folder_cache.h"

#include "engine/search/fingerprint.h"
#include "platform/safe_path.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace dw {

FolderCache::~FolderCache()
{
    for (Slot& slot : slots_)
        ::close(slot.fd);
}

int FolderCache::folderFd(const FileEntry& entry)
{
    ++clock_;
    const std::string_view path = entry.folder();
    for (Slot& slot : slots_) {
        if (slot.id == entry.folderId() && slot.folder == path) {
            slot.lastUse = clock_;
            return slot.fd;
        }
    }
    int fd = -1;
    // Paths of PATH_MAX or longer go through openFolderNoFollow; its error is put in errno for the
    // caller.
    if (path.size() < PATH_MAX) {
        // Without the trailing '/', so that O_NOFOLLOW applies to the last
        // folder too; copied on the stack, as reader threads do not allocate.
        char bare[PATH_MAX];
        // "/a/b/" becomes "/a/b"; "/" keeps its slash, since nothing would be left.
        std::size_t length = path.size() > 1 && path.back() == '/' ? path.size() - 1 : path.size();
        path.copy(bare, length);
        bare[length] = '\0';
        fd = ::open(bare, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } else {
        int error = 0;
        fd = platform::openFolderNoFollow(path, error).release();
        errno = error;
    }
    if (fd < 0)
        return -1;
    Slot* slot = nullptr;
    if (slots_.size() < capacity_) {
        slot = &slots_.emplace_back();
    } else {
        // The slot with the smallest clock_ stamp is replaced, and its descriptor closed, so a
        // descriptor returned earlier is only good until the next call.
        slot = &*std::min_element(slots_.begin(), slots_.end(),
                                  [](const Slot& a, const Slot& b) { return a.lastUse < b.lastUse; });
        ::close(slot->fd);
    }
    slot->id = entry.folderId();
    slot->folder.assign(path);
    slot->fd = fd;
    slot->lastUse = clock_;
    return fd;
}

int FolderCache::openFile(const FileEntry& entry, int flags)
{
    if (entry.folder().empty() || capacity_ == 0)
        return openForReading(entry.path(), flags);
    const int folder = folderFd(entry);
    if (folder < 0)
        return -1;
    // O_NOFOLLOW refuses a link in the final name; the folder part was already opened without
    // following one.
    return ::openat(folder, entry.nameData(),
                    flags | O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

}  // namespace dw
