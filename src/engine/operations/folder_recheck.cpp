#include "engine/operations/folder_recheck.h"

#include "engine/operations/checked_remove.h"
#include "engine/operations/file_operations_tree.h"
#include "engine/operations/freed_space.h"
#include "engine/operations/source_check.h"
#include "platform/file_status.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace dw {

namespace {

// Deeper trees are not proved: each level holds two handles.
constexpr int kMaxDepth = 256;

bool sameTime(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool sameInode(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT);
}

// Still the size, modification and change time a file was proved with; the
// change time only for a file of one name (removing another name of it, as
// deleting the proved folder does, sets it too).
bool sameState(const struct stat& now, const struct stat& proved)
{
    const bool oneName = now.st_nlink == 1 && proved.st_nlink == 1;
    return now.st_size == proved.st_size && sameTime(now.st_mtim, proved.st_mtim) &&
           (!oneName || sameTime(now.st_ctim, proved.st_ctim));
}

// True when `name` in `folderFd` is gone (nothing to remove any more).
bool goneFrom(int folderFd, const std::string& name)
{
    struct stat now {};
    return ::fstatat(folderFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

// The mount of one open folder, to tell its own entries from one mounted
// over a name inside it (a bind mount of a file or of a folder).
class FolderMount {
public:
    explicit FolderMount(int folderFd) : known_(tree::mountKeyOf(folderFd, "", key_)) {}
    bool owns(int folderFd, const std::string& name) const
    {
        tree::MountKey inner;
        return known_ && tree::mountKeyOf(folderFd, name, inner) && !tree::crossesMount(key_, inner);
    }

private:
    tree::MountKey key_;
    bool known_;
};

// A file of a proved folder opened for reading from its checked folder,
// without following links; its access time is kept.
class ReadHandle {
public:
    ~ReadHandle() { restoreAccessTime(); }
    bool open(int folderFd, const std::string& name, const struct stat& listed)
    {
        const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
        fd_.reset(::openat(folderFd, name.c_str(), flags | O_NOATIME));
        if (!fd_.valid() && errno == EPERM) {
            fd_.reset(::openat(folderFd, name.c_str(), flags));
            restore_ = fd_.valid();
        }
        return fd_.valid() && ::fstat(fd_.get(), &opened_) == 0 && sameInode(opened_, listed) &&
               S_ISREG(opened_.st_mode);
    }
    int fd() const { return fd_.get(); }
    const struct stat& opened() const { return opened_; }
    // Puts the access time back (that sets the change time) and tells the
    // status the file has now, which must still have the size and
    // modification time it was opened with.
    bool settle(struct stat& now)
    {
        const bool restoring = restore_;
        restoreAccessTime();
        return ::fstat(fd_.get(), &now) == 0 && now.st_size == opened_.st_size &&
               sameTime(now.st_mtim, opened_.st_mtim) && (restoring || sameTime(now.st_ctim, opened_.st_ctim));
    }

private:
    void restoreAccessTime()
    {
        if (!restore_)
            return;
        restore_ = false;
        const struct timespec times[2] = {opened_.st_atim, {0, UTIME_OMIT}};
        ::futimens(fd_.get(), times);
    }
    platform::UniqueFd fd_;
    struct stat opened_ {};
    bool restore_ = false;
};

// Compares the bytes of the marked file `name` of `markedFd` with its kept
// twin of the same name in `keptFd`, read through handles that must still
// be the inodes `marked` and `kept` (with `asProved`, also still their size
// and times): one file seen twice (a bind mount, a hard link) is never its
// own twin. `markedNow` and `keptNow` get their statuses once compared; the
// kept one is looked at last, so a write to it during the comparison shows.
bool compareTwins(int markedFd, int keptFd, const std::string& name, const struct stat& marked,
                  const struct stat& kept, bool asProved, struct stat& markedNow, struct stat& keptNow)
{
    if (sameInode(marked, kept) || marked.st_size != kept.st_size)
        return false;
    ReadHandle going;
    ReadHandle twin;
    if (!going.open(markedFd, name, marked) || !twin.open(keptFd, name, kept) ||
        sameInode(going.opened(), twin.opened()) || going.opened().st_size != twin.opened().st_size)
        return false;
    if (asProved && (!sameState(going.opened(), marked) || !sameState(twin.opened(), kept)))
        return false;
    return platform::sameBytes(going.fd(), twin.fd(), static_cast<std::uint64_t>(going.opened().st_size)) &&
           going.settle(markedNow) && twin.settle(keptNow);
}

bool sameLink(int markedFd, int keptFd, const std::string& name)
{
    char first[PATH_MAX + 1];
    char second[PATH_MAX + 1];
    const ssize_t a = ::readlinkat(markedFd, name.c_str(), first, sizeof first);
    const ssize_t b = ::readlinkat(keptFd, name.c_str(), second, sizeof second);
    return a >= 0 && a == b && a <= PATH_MAX && std::memcmp(first, second, static_cast<std::size_t>(a)) == 0;
}

std::vector<tree::Entry> sortedEntries(int folderFd, bool& ok)
{
    std::vector<tree::Entry> entries;
    ok = tree::readEntries(folderFd, entries);
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return entries;
}

// Compares the open folders (the marked one, the kept one) name by name,
// going down; `out` gets each entry's status on both sides as proved.
bool sameFolders(int markedFd, int keptFd, dev_t markedDevice, dev_t keptDevice, int depth,
                 std::vector<ProvedEntry>& out)
{
    bool listedMarked = false;
    bool listedKept = false;
    const std::vector<tree::Entry> marked = sortedEntries(markedFd, listedMarked);
    const std::vector<tree::Entry> kept = sortedEntries(keptFd, listedKept);
    if (!listedMarked || !listedKept || marked.size() != kept.size() || depth >= kMaxDepth)
        return false;
    const FolderMount markedMount(markedFd);
    const FolderMount keptMount(keptFd);
    for (std::size_t i = 0; i < marked.size(); ++i) {
        const tree::Entry& a = marked[i];
        const tree::Entry& b = kept[i];
        if (a.name != b.name || (a.st.st_mode & S_IFMT) != (b.st.st_mode & S_IFMT) || a.st.st_dev != markedDevice ||
            b.st.st_dev != keptDevice)
            return false;
        // One entry seen on both sides (through a bind mount, or a hard
        // link) is not a copy: removing it would leave no twin.
        if (sameInode(a.st, b.st) || !markedMount.owns(markedFd, a.name) || !keptMount.owns(keptFd, b.name))
            return false;
        ProvedEntry entry{a.name, a.st, b.st, {}};
        if (S_ISDIR(a.st.st_mode)) {
            const tree::Fd below = tree::openSameFolder(markedFd, a.name, a.st);
            const tree::Fd keptBelow = tree::openSameFolder(keptFd, b.name, b.st);
            if (!below.valid() || !keptBelow.valid() ||
                !sameFolders(below.get(), keptBelow.get(), markedDevice, keptDevice, depth + 1, entry.children))
                return false;
        } else if (S_ISLNK(a.st.st_mode)) {
            if (!sameLink(markedFd, keptFd, a.name))
                return false;
        } else if (!S_ISREG(a.st.st_mode) ||
                   !compareTwins(markedFd, keptFd, a.name, a.st, b.st, false, entry.st, entry.kept)) {
            return false;
        }
        out.push_back(std::move(entry));
    }
    return true;
}

// A row's folder found again (still its device and inode, not a mount root)
// and opened from its checked parent.
SourceState openRowFolder(const ResultRow& row, SourceEntry& entry, platform::UniqueFd& folder)
{
    const SourceState state = findSource(row.path, SourceIdentity::of(row), entry);
    if (state != SourceState::Found)
        return state;
    if (!S_ISDIR(entry.st.st_mode) || tree::isMountRootAt(entry.folder.get(), entry.name))
        return SourceState::Refused;
    folder = tree::openSameFolder(entry.folder.get(), entry.name, entry.st);
    return folder.valid() ? SourceState::Found : SourceState::Refused;
}

// Removes the proved `entries` of the open folder `markedFd`, each only
// while its twin in `keptFd` is still there as proved: a file right after
// its bytes were compared with its twin's once more (a write through a
// shared mapping moves no time), a link while both still hold one target.
// True when all went.
bool removeProved(int markedFd, int keptFd, const std::vector<ProvedEntry>& entries, std::uint64_t* freed)
{
    bool all = true;
    for (const ProvedEntry& entry : entries) {
        const std::string& name = entry.name;
        if (S_ISDIR(entry.st.st_mode)) {
            const tree::Fd below = tree::openSameFolder(markedFd, name, entry.st);
            if (!below.valid()) {
                all = all && goneFrom(markedFd, name);
                continue;
            }
            const tree::Fd keptBelow = tree::openSameFolder(keptFd, name, entry.kept);
            if (!keptBelow.valid() || tree::isMountRootAt(markedFd, name) || tree::isMountRootAt(keptFd, name) ||
                !removeProved(below.get(), keptBelow.get(), entry.children, freed)) {
                all = false;
                continue;
            }
            // Goes only when empty; what came since keeps it.
            all = removedOrGone(removeChecked(markedFd, name, entry.st, false, freed)) && all;
            continue;
        }
        struct stat markedNow = entry.st;
        if (S_ISLNK(entry.st.st_mode)) {
            struct stat twin {};
            if (::fstatat(keptFd, name.c_str(), &twin, AT_SYMLINK_NOFOLLOW) != 0 || !sameInode(twin, entry.kept) ||
                !sameLink(markedFd, keptFd, name)) {
                all = all && goneFrom(markedFd, name);
                continue;
            }
        } else {
            struct stat keptNow {};
            if (!compareTwins(markedFd, keptFd, name, entry.st, entry.kept, true, markedNow, keptNow)) {
                all = all && goneFrom(markedFd, name);
                continue;
            }
        }
        all = removedOrGone(removeChecked(markedFd, name, markedNow, true, freed)) && all;
    }
    return all;
}

std::uint64_t bytesOf(const std::vector<ProvedEntry>& entries)
{
    std::uint64_t bytes = 0;
    for (const ProvedEntry& entry : entries)
        bytes += bytesFreedByRemoving(entry.st) + bytesOf(entry.children);
    return bytes;
}

enum class Side { Marked, Kept };

// True when the open folder `folderFd` (the marked side or the kept one)
// still holds exactly `entries` as proved on that side.
bool holdsAsProved(int folderFd, const std::vector<ProvedEntry>& entries, Side side)
{
    bool listed = false;
    const std::vector<tree::Entry> now = sortedEntries(folderFd, listed);
    if (!listed || now.size() != entries.size())
        return false;
    for (std::size_t i = 0; i < now.size(); ++i) {
        const struct stat& was = side == Side::Marked ? entries[i].st : entries[i].kept;
        const struct stat& is = now[i].st;
        if (now[i].name != entries[i].name || !sameInode(is, was))
            return false;
        if (!S_ISDIR(was.st_mode)) {
            if (!sameState(is, was))
                return false;
            continue;
        }
        const tree::Fd below = tree::openSameFolder(folderFd, now[i].name, was);
        if (!below.valid() || tree::isMountRootAt(folderFd, now[i].name) ||
            !holdsAsProved(below.get(), entries[i].children, side))
            return false;
    }
    return true;
}

}  // namespace

RecheckOutcome recheckIdenticalFolder(const std::vector<const ResultRow*>& group, const ResultRow& marked,
                                      FolderProof& proof)
{
    SourceEntry going;
    platform::UniqueFd goingFolder;
    switch (openRowFolder(marked, going, goingFolder)) {
    case SourceState::Gone:
        return RecheckOutcome::MarkedGone;
    case SourceState::Refused:
        return RecheckOutcome::Changed;
    case SourceState::Found:
        break;
    }
    bool anyOther = false;
    for (const ResultRow* row : group) {
        if (row == &marked || row->checked || !row->isFolder() || row->path == marked.path)
            continue;
        SourceEntry kept;
        platform::UniqueFd keptFolder;
        // Another folder: not the marked one seen again (a bind mount shows one folder twice).
        if (openRowFolder(*row, kept, keptFolder) != SourceState::Found || sameInode(kept.st, going.st))
            continue;
        anyOther = true;
        std::vector<ProvedEntry> entries;
        if (!sameFolders(goingFolder.get(), keptFolder.get(), going.st.st_dev, kept.st.st_dev, 0, entries))
            continue;
        // Each file's twin was compared before the next pair: the marked
        // side is looked at again, and the kept side last, so a kept file
        // written after its comparison is no twin any more.
        if (!holdsAsProved(goingFolder.get(), entries, Side::Marked) ||
            !holdsAsProved(keptFolder.get(), entries, Side::Kept))
            continue;
        proof.parent = std::move(going.folder);
        proof.folder = std::move(goingFolder);
        proof.kept = std::move(keptFolder);
        proof.name = going.name;
        proof.path = marked.path;
        proof.st = going.st;
        proof.entries = std::move(entries);
        return RecheckOutcome::Proven;
    }
    return anyOther ? RecheckOutcome::Changed : RecheckOutcome::NoKeptCopy;
}

DeleteOutcome deleteProvedFolder(const FolderProof& proof, Progress* progress, std::uint64_t* freed)
{
    if (progress) {
        if (progress->cancelled())
            return DeleteOutcome::Cancelled;
        progress->setFolder(proof.path);
    }
    if (!proof.folder.valid() || !proof.kept.valid() ||
        !removeProved(proof.folder.get(), proof.kept.get(), proof.entries, freed))
        return DeleteOutcome::Failed;
    return removedOrGone(removeChecked(proof.parent.get(), proof.name, proof.st, false, freed)) ? DeleteOutcome::Deleted
                                                                                              : DeleteOutcome::Failed;
}

std::uint64_t provedBytes(const FolderProof& proof)
{
    return bytesFreedByRemoving(proof.st) + bytesOf(proof.entries);
}

bool stillAsProved(const FolderProof& proof)
{
    struct stat now {};
    return proof.folder.valid() && proof.parent.valid() &&
           ::fstatat(proof.parent.get(), proof.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
           sameInode(now, proof.st) && !tree::isMountRootAt(proof.parent.get(), proof.name) &&
           holdsAsProved(proof.folder.get(), proof.entries, Side::Marked) && proof.kept.valid() &&
           holdsAsProved(proof.kept.get(), proof.entries, Side::Kept);
}

}  // namespace dw
