#include "engine/operations/own_delete.h"

#include "engine/operations/checked_remove.h"
#include "engine/operations/file_operations_tree.h"
#include "platform/file_status.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <tuple>
#include <unordered_map>

namespace dw {

namespace {

using tree::Entry;
using tree::Fd;

struct Frame {
    Fd fd;
    std::string path;
    std::vector<Entry> entries;
    std::size_t next = 0;
};

// A folder that got u+rwx from us, to get its mode back if it survives.
struct LentMode {
    Fd fd;
    mode_t mode;
};

// The listed items of a folder-contents delete, found by what they were
// when listed: device, inode and name.
class ListedItems {
public:
    explicit ListedItems(const FolderContents& contents)
        : items_(contents.items), deleted_(contents.items.size(), false)
    {
        for (std::size_t i = 0; i < contents.items.size(); ++i) {
            const auto& item = contents.items[i];
            index_[keyOf(fileNameOf(item.path), item.st)].push_back(i);
            kept_.push_back(item.kept);
        }
    }
    // The item `entry` still is, or npos when it is none of them.
    std::size_t find(const Entry& entry) const
    {
        auto it = index_.find(keyOf(entry.name, entry.st));
        if (it == index_.end())
            return npos;
        for (std::size_t i : it->second)
            if (!deleted_[i])
                return i;
        return npos;
    }
    bool mayDelete(std::size_t i) const { return i != npos && !kept_[i]; }
    // The item's status when it was listed: what its removal compares with.
    const struct stat& listedStatus(std::size_t i) const { return items_[i].st; }
    void markDeleted(std::size_t i) { deleted_[i] = true; }
    std::vector<bool> takeDeleted() { return std::move(deleted_); }

    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

private:
    using Key = std::tuple<std::uint64_t, std::uint64_t, std::string>;
    static Key keyOf(std::string_view name, const struct stat& st)
    {
        return {st.st_dev, st.st_ino, std::string(name)};
    }
    const std::vector<FolderContents::Item>& items_;
    std::map<Key, std::vector<std::size_t>> index_;
    std::vector<bool> kept_;
    std::vector<bool> deleted_;
};

// Deletes a folder through handles: the whole of it, or (with `listed`)
// only the listed items inside it.
class TreeDeleter {
public:
    TreeDeleter(const std::string& path, Progress* progress, ListedItems* listed)
        : path_(path), progress_(progress), listed_(listed)
    {
    }
    ~TreeDeleter() { restoreModes(); }
    // A top file goes only with the size and times it was found with (its
    // contents were proved: a file written since is not that file).
    void takeTopOnlyUnchanged() { topUnchanged_ = true; }
    TreeDeleter(const TreeDeleter&) = delete;
    TreeDeleter& operator=(const TreeDeleter&) = delete;

    // Deletes the entry `entry` found for `path_` (with `listed`: what is in it).
    DeleteOutcome run(SourceEntry& entry);
    // The bytes given back by what run() removed.
    std::uint64_t freed() const { return freed_; }

private:
    bool cancelled() const { return progress_ && progress_->cancelled(); }
    void show(const std::string& text)
    {
        if (progress_)
            progress_->setFolder(text);
    }
    // Whether an entry of the tree is ours to delete (to enter, for a folder).
    std::size_t listedItem(const Entry& entry) const
    {
        return listed_ ? listed_->find(entry) : ListedItems::npos;
    }
    bool mayEnter(const Entry& entry) const
    {
        return !listed_ || listedItem(entry) != ListedItems::npos;
    }
    bool mayDelete(const Entry& entry) const
    {
        return !listed_ || listed_->mayDelete(listedItem(entry));
    }
    // Removes `entry` of the open folder `folderFd`; true when it is gone.
    bool remove(int folderFd, const Entry& entry, bool folder, bool unchanged = false);
    // Opens a folder of the tree, lending u+rwx to one of our own that
    // needs it; invalid when it cannot be opened, is not the entry listed
    // or lies on another mount.
    Fd enter(int parentFd, const Entry& entry);
    // The top folder as the first frame of a walk; false when it is not
    // the folder found at the start or cannot be entered and listed.
    bool openTop(Frame& top);
    DeleteOutcome deleteFiles();
    DeleteOutcome removeFolders();
    void restoreModes();

    std::string path_;
    Progress* progress_;
    ListedItems* listed_;
    Fd parent_;
    Entry top_;
    tree::MountKey mount_;
    std::vector<LentMode> lent_;
    bool topLent_ = false;  // the top folder's mode was looked at once
    bool topUnchanged_ = false;
    std::uint64_t freed_ = 0;
};

bool TreeDeleter::remove(int folderFd, const Entry& entry, bool folder, bool unchanged)
{
    const std::size_t item = listedItem(entry);
    // A listed item goes only as it was listed: a file written since stays.
    const bool listed = listed_ && item != ListedItems::npos;
    const struct stat& expected = listed ? listed_->listedStatus(item) : entry.st;
    if (S_ISDIR(entry.st.st_mode) != folder ||
        !removedOrGone(removeChecked(folderFd, entry.name, expected, unchanged || (listed && !folder), &freed_)))
        return false;
    if (listed_) {
        listed_->markDeleted(item);
        if (progress_)
            progress_->step();
    }
    return true;
}

Fd TreeDeleter::enter(int parentFd, const Entry& entry)
{
    tree::MountKey key;
    if (!tree::mountKeyOf(parentFd, entry.name, key) || tree::crossesMount(mount_, key))
        return {};
    const uid_t me = ::geteuid();
    const mode_t mode = entry.st.st_mode & 07777;
    bool lend = me != 0 && entry.st.st_uid == me && (mode & S_IRWXU) != S_IRWXU;
    if (lend && ::fchmodat(parentFd, entry.name.c_str(), mode | S_IRWXU, AT_SYMLINK_NOFOLLOW) != 0)
        lend = false;
    Fd fd = tree::openSameFolder(parentFd, entry.name, entry.st);
    if (lend) {
        if (fd.valid())
            lent_.push_back({Fd(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0)), mode});
        else
            (void)::fchmodat(parentFd, entry.name.c_str(), mode, AT_SYMLINK_NOFOLLOW);
    }
    return fd;
}

bool TreeDeleter::openTop(Frame& top)
{
    top.fd = tree::openSameFolder(parent_.get(), top_.name, top_.st);
    top.path = path_;
    if (top.fd.valid() && !topLent_) {
        // A read-only folder of our own (a module cache, an unpacked archive)
        // cannot lose its entries until it is writable: lent u+rwx through
        // its handle, like the folders below it, and given its mode back if
        // it stays.
        topLent_ = true;
        const mode_t mode = top_.st.st_mode & 07777;
        const uid_t me = ::geteuid();
        if (me != 0 && top_.st.st_uid == me && (mode & S_IRWXU) != S_IRWXU &&
            ::fchmod(top.fd.get(), mode | S_IRWXU) == 0)
            lent_.push_back({Fd(::fcntl(top.fd.get(), F_DUPFD_CLOEXEC, 0)), mode});
    }
    return top.fd.valid() && tree::readEntries(top.fd.get(), top.entries);
}

DeleteOutcome TreeDeleter::deleteFiles()
{
    std::vector<Frame> frames(1);
    if (!openTop(frames[0]))
        return listed_ ? DeleteOutcome::Failed
                       : DeleteOutcome::Deleted;  // nothing to empty; removing the folder decides
    while (!frames.empty()) {
        Frame& frame = frames.back();
        if (frame.next >= frame.entries.size()) {
            frames.pop_back();
            continue;
        }
        const Entry& entry = frame.entries[frame.next++];
        std::string full = tree::joinPath(frame.path, entry.name);
        if (S_ISDIR(entry.st.st_mode)) {
            if (!mayEnter(entry))
                continue;
            Frame child;
            child.fd = enter(frame.fd.get(), entry);
            child.path = std::move(full);
            // A folder that cannot be listed stays, as removing it will show.
            if (child.fd.valid() && tree::readEntries(child.fd.get(), child.entries))
                frames.push_back(std::move(child));
            continue;
        }
        if (!mayDelete(entry))
            continue;
        if (cancelled())
            return DeleteOutcome::Cancelled;
        show(full);
        // Only the whole-folder delete gives up at a file; the listed items are each on their own.
        if (!remove(frame.fd.get(), entry, false) && !listed_)
            return DeleteOutcome::Failed;
    }
    return DeleteOutcome::Deleted;
}

DeleteOutcome TreeDeleter::removeFolders()
{
    // Depth first again, each folder removed once its own folders are done,
    // so the deepest go first and the top folder last.
    std::vector<Frame> frames(1);
    if (!openTop(frames[0]))
        frames.clear();
    while (!frames.empty()) {
        Frame& frame = frames.back();
        if (frame.next >= frame.entries.size()) {
            frames.pop_back();
            if (!frames.empty()) {
                Frame& parent = frames.back();
                const Entry& done = parent.entries[parent.next - 1];
                if (cancelled())
                    return DeleteOutcome::Cancelled;
                show(tree::joinPath(parent.path, done.name));
                if (mayDelete(done))
                    (void)remove(parent.fd.get(), done, true);
            }
            continue;
        }
        const Entry& entry = frame.entries[frame.next++];
        if (!S_ISDIR(entry.st.st_mode) || !mayEnter(entry))
            continue;
        Frame child;
        child.fd = enter(frame.fd.get(), entry);
        child.path = tree::joinPath(frame.path, entry.name);
        if (child.fd.valid() && tree::readEntries(child.fd.get(), child.entries)) {
            frames.push_back(std::move(child));
            continue;
        }
        // Not listable (or a mount point, which the kernel keeps): an empty one still goes.
        if (cancelled())
            return DeleteOutcome::Cancelled;
        if (mayDelete(entry))
            (void)remove(frame.fd.get(), entry, true);
    }
    if (listed_)
        return DeleteOutcome::Deleted;  // the folder itself stays
    if (cancelled())
        return DeleteOutcome::Cancelled;
    show(path_);
    // Another folder that took its name meanwhile stays.
    switch (removeChecked(parent_.get(), top_.name, top_.st, false, &freed_)) {
    case Removal::Removed:
    case Removal::Gone:
        return DeleteOutcome::Deleted;
    case Removal::Changed:
    case Removal::Failed:
        break;
    }
    return DeleteOutcome::Failed;
}

void TreeDeleter::restoreModes()
{
    // Through the folders' own handles: a path could name something else by now.
    for (auto it = lent_.rbegin(); it != lent_.rend(); ++it)
        if (it->fd.valid())
            (void)::fchmod(it->fd.get(), it->mode);
    lent_.clear();
}

DeleteOutcome TreeDeleter::run(SourceEntry& entry)
{
    parent_ = std::move(entry.folder);
    top_.name = entry.name;
    top_.st = entry.st;
    if (!S_ISDIR(top_.st.st_mode)) {
        if (listed_)
            return DeleteOutcome::Failed;
        if (cancelled())
            return DeleteOutcome::Cancelled;
        show(path_);
        // A file whose contents were proved goes only as it was proved.
        return remove(parent_.get(), top_, false, topUnchanged_) ? DeleteOutcome::Deleted : DeleteOutcome::Failed;
    }
    if (!tree::mountKeyOf(parent_.get(), top_.name, mount_))
        return DeleteOutcome::Failed;
    if (listed_) {
        mount_.mountRoot = false;  // a mount point's contents may be emptied, not its neighbours
    } else if (tree::isMountRootAt(parent_.get(), top_.name)) {
        // A whole mounted file system is not what deleting a folder means.
        return DeleteOutcome::Failed;
    }
    DeleteOutcome outcome = deleteFiles();
    if (outcome != DeleteOutcome::Deleted)
        return outcome;
    return removeFolders();
}

}  // namespace

std::string withoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

bool isOtherSystemAccount(uid_t uid)
{
    return uid < platform::systemUidLimit() && uid != ::geteuid();
}

DeleteOutcome deletePermanently(const std::string& path, Progress* progress,
                                const SourceIdentity& expected, std::uint64_t* freed)
{
    SourceEntry entry;
    switch (findSource(path, expected, entry)) {
    case SourceState::Gone:
        return DeleteOutcome::Deleted;
    case SourceState::Refused:
        return DeleteOutcome::Failed;
    case SourceState::Found:
        break;
    }
    TreeDeleter deleter(withoutTrailingSlash(path), progress, nullptr);
    if (expected.stateKnown)
        deleter.takeTopOnlyUnchanged();
    const DeleteOutcome outcome = deleter.run(entry);
    if (freed)
        *freed += deleter.freed();
    return outcome;
}

namespace {

// Finds `path` through handles as `expected` and removes that one entry; the
// kernel refuses a folder that is not empty (or is a mount point).
DeleteOutcome removeFoundEntry(const std::string& path, const SourceIdentity& expected, Progress* progress,
                               std::uint64_t* freed)
{
    SourceEntry entry;
    switch (findSource(path, expected, entry)) {
    case SourceState::Gone:
        return DeleteOutcome::Deleted;
    case SourceState::Refused:
        return DeleteOutcome::Failed;
    case SourceState::Found:
        break;
    }
    if (progress)
        progress->setFolder(path);
    return removedOrGone(removeChecked(entry.folder.get(), entry.name, entry.st, false, freed))
               ? DeleteOutcome::Deleted
               : DeleteOutcome::Failed;
}

}  // namespace

DeleteOutcome deleteEntryAlone(const std::string& path, Progress* progress, std::uint64_t* freed)
{
    if (progress && progress->cancelled())
        return DeleteOutcome::Cancelled;
    return removeFoundEntry(path, {}, progress, freed);
}

bool listFolderContents(const std::string& folder, const SourceIdentity& expected,
                        FolderContents& contents)
{
    contents = {};
    SourceEntry top;
    if (findSource(folder, expected, top) != SourceState::Found || !S_ISDIR(top.st.st_mode))
        return false;
    contents.folder = withoutTrailingSlash(folder);
    contents.folderSt = top.st;
    Frame first;
    first.fd = tree::openSameFolder(top.folder.get(), top.name, top.st);
    first.path = contents.folder;
    tree::MountKey mount;
    if (!first.fd.valid() || !tree::mountKeyOf(first.fd.get(), "", mount) ||
        !tree::readEntries(first.fd.get(), first.entries))
        return false;
    mount.mountRoot = false;  // the folder itself may be a mount root; its contents are listed
    // The open folders' items, to keep a folder when something inside it stays.
    std::vector<std::size_t> openItems;
    auto keepUpwards = [&] {
        for (std::size_t item : openItems)
            contents.items[item].kept = true;
    };
    std::vector<Frame> frames;
    frames.push_back(std::move(first));
    while (!frames.empty()) {
        Frame& frame = frames.back();
        if (frame.next >= frame.entries.size()) {
            frames.pop_back();
            if (!openItems.empty())
                openItems.pop_back();
            continue;
        }
        const Entry& entry = frame.entries[frame.next++];
        std::string full = tree::joinPath(frame.path, entry.name);
        if (S_ISDIR(entry.st.st_mode)) {
            tree::MountKey key;
            if (!tree::mountKeyOf(frame.fd.get(), entry.name, key) ||
                tree::crossesMount(mount, key)) {
                keepUpwards();  // a mount point cannot go, nor can what holds it
                continue;
            }
        }
        contents.items.push_back({full, entry.st, isOtherSystemAccount(entry.st.st_uid)});
        if (contents.items.back().kept)
            keepUpwards();
        if (!S_ISDIR(entry.st.st_mode))
            continue;
        Frame child;
        child.fd = tree::openSameFolder(frame.fd.get(), entry.name, entry.st);
        child.path = std::move(full);
        if (child.fd.valid() && tree::readEntries(child.fd.get(), child.entries)) {
            openItems.push_back(contents.items.size() - 1);
            frames.push_back(std::move(child));
        }
    }
    return true;
}

std::vector<std::string> listFolderContents(const std::string& folder)
{
    FolderContents contents;
    std::vector<std::string> paths;
    if (listFolderContents(folder, {}, contents))
        for (const auto& item : contents.items)
            paths.push_back(item.path);
    return paths;
}

ContentsDeleted deleteFolderContentsOf(const FolderContents& contents, Progress* progress)
{
    ListedItems listed(contents);
    ContentsDeleted result;
    SourceEntry top;
    const SourceIdentity folder = SourceIdentity::of(contents.folderSt);
    if (findSource(contents.folder, folder, top) == SourceState::Found) {
        TreeDeleter deleter(contents.folder, progress, &listed);
        result.cancelled = deleter.run(top) == DeleteOutcome::Cancelled;
        result.freedBytes = deleter.freed();
    }
    result.deleted = listed.takeDeleted();
    return result;
}

DeleteOutcome deleteEmptyFolders(const std::string& path, Progress* progress, const SourceIdentity& expected)
{
    if (progress && progress->cancelled())
        return DeleteOutcome::Cancelled;
    FolderContents contents;
    if (!listFolderContents(path, expected, contents)) {
        SourceEntry gone;
        return findSource(path, expected, gone) == SourceState::Gone ? DeleteOutcome::Deleted : DeleteOutcome::Failed;
    }
    // Whatever is not a folder stays, and so does every folder above it.
    std::unordered_map<std::string, std::size_t> folderItems;
    for (std::size_t i = 0; i < contents.items.size(); ++i) {
        FolderContents::Item& item = contents.items[i];
        if (S_ISDIR(item.st.st_mode)) {
            folderItems.emplace(item.path, i);
            continue;
        }
        item.kept = true;
        for (auto slash = item.path.rfind('/'); slash != std::string::npos && slash > contents.folder.size();
             slash = item.path.rfind('/', slash - 1))
            if (auto above = folderItems.find(item.path.substr(0, slash)); above != folderItems.end())
                contents.items[above->second].kept = true;
    }
    if (deleteFolderContentsOf(contents, progress).cancelled)
        return DeleteOutcome::Cancelled;
    return removeFoundEntry(path, expected, progress, nullptr);
}

}  // namespace dw
