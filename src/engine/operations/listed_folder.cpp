#include "engine/operations/listed_folder.h"

#include "engine/operations/checked_remove.h"
#include "engine/operations/file_operations_tree.h"
#include "engine/operations/freed_space.h"
#include "engine/operations/source_check.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace dw {

namespace {

using Item = FolderContents::Item;

bool sameTime(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The same entry under the same path; a file also of the same size and times.
bool sameItem(const Item& was, const Item& is)
{
    if (was.path != is.path || was.st.st_dev != is.st.st_dev || was.st.st_ino != is.st.st_ino ||
        (was.st.st_mode & S_IFMT) != (is.st.st_mode & S_IFMT))
        return false;
    return S_ISDIR(was.st.st_mode) ||
           (was.st.st_size == is.st.st_size && sameTime(was.st.st_mtim, is.st.st_mtim) &&
            sameTime(was.st.st_ctim, is.st.st_ctim));
}

// The items in the order of their paths: two listings of one folder compare
// whatever order the file system gave them in.
std::vector<const Item*> byPath(const FolderContents& contents)
{
    std::vector<const Item*> items;
    items.reserve(contents.items.size());
    for (const Item& item : contents.items)
        items.push_back(&item);
    std::sort(items.begin(), items.end(), [](const Item* a, const Item* b) { return a->path < b->path; });
    return items;
}

}  // namespace

std::uint64_t listedBytes(const FolderContents& contents)
{
    std::uint64_t bytes = bytesFreedByRemoving(contents.folderSt);
    // How many of its names each file of several names has among the items:
    // its blocks come back with the last of them.
    std::map<std::pair<dev_t, ino_t>, nlink_t> names;
    for (const Item& item : contents.items) {
        if (item.kept)
            continue;
        if (S_ISDIR(item.st.st_mode) || item.st.st_nlink == 1)
            bytes += bytesFreedByRemoving(item.st);
        else if (++names[{item.st.st_dev, item.st.st_ino}] == item.st.st_nlink)
            bytes += static_cast<std::uint64_t>(item.st.st_blocks) * 512u;
    }
    return bytes;
}

DeleteOutcome deleteListedFolder(const FolderContents& contents, Progress* progress, std::uint64_t* freed)
{
    if (progress && progress->cancelled())
        return DeleteOutcome::Cancelled;
    SourceEntry top;
    switch (findSource(contents.folder, SourceIdentity::of(contents.folderSt), top)) {
    case SourceState::Gone:
        return DeleteOutcome::Deleted;
    case SourceState::Refused:
        return DeleteOutcome::Failed;
    case SourceState::Found:
        break;
    }
    // A whole mounted file system is not what deleting a folder means.
    if (tree::isMountRootAt(top.folder.get(), top.name))
        return DeleteOutcome::Failed;
    if (progress)
        progress->setFolder(contents.folder);
    const ContentsDeleted emptied = deleteFolderContentsOf(contents, progress);
    if (freed)
        *freed += emptied.freedBytes;
    if (emptied.cancelled)
        return DeleteOutcome::Cancelled;
    // The kernel keeps a folder that still holds something: what stayed or came.
    return removedOrGone(removeChecked(top.folder.get(), top.name, contents.folderSt, false, freed))
               ? DeleteOutcome::Deleted
               : DeleteOutcome::Failed;
}

bool stillAsListed(const FolderContents& contents, std::uint64_t* bytesNow)
{
    FolderContents now;
    if (!listFolderContents(contents.folder, SourceIdentity::of(contents.folderSt), now) ||
        now.items.size() > contents.items.size())
        return false;
    // Each entry there now must be one listed; a listed one may have gone
    // (a marked file taken before its folder).
    const std::vector<const Item*> was = byPath(contents);
    std::size_t w = 0;
    for (const Item* is : byPath(now)) {
        while (w < was.size() && was[w]->path < is->path)
            ++w;
        if (w == was.size() || !sameItem(*was[w], *is))
            return false;
        ++w;
    }
    if (bytesNow)
        *bytesNow = listedBytes(now);
    return true;
}

}  // namespace dw
