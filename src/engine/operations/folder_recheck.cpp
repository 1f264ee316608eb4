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

// The marked file `name` of `markedFd` holds the bytes of the kept one of
// `keptFd`; `proved` gets the marked file's status as compared.
bool sameFile(int markedFd, int keptFd, const tree::Entry& marked, const struct stat& keptSt, struct stat& proved)
{
    if (marked.st.st_size != keptSt.st_size)
        return false;
    ReadHandle going;
    ReadHandle kept;
    if (!going.open(markedFd, marked.name, marked.st) || !kept.open(keptFd, marked.name, keptSt))
        return false;
    if (!sameInode(going.opened(), kept.opened()) &&
        !platform::sameBytes(going.fd(), kept.fd(), static_cast<std::uint64_t>(going.opened().st_size)))
        return false;
    struct stat keptNow {};
    return going.settle(proved) && kept.settle(keptNow);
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
// going down; `out` gets the marked side's entries as proved.
bool sameFolders(int markedFd, int keptFd, dev_t markedDevice, dev_t keptDevice, int depth,
                 std::vector<ProvedEntry>& out)
{
    bool listedMarked = false;
    bool listedKept = false;
    const std::vector<tree::Entry> marked = sortedEntries(markedFd, listedMarked);
    const std::vector<tree::Entry> kept = sortedEntries(keptFd, listedKept);
    if (!listedMarked || !listedKept || marked.size() != kept.size() || depth >= kMaxDepth)
        return false;
    for (std::size_t i = 0; i < marked.size(); ++i) {
        const tree::Entry& a = marked[i];
        const tree::Entry& b = kept[i];
        if (a.name != b.name || (a.st.st_mode & S_IFMT) != (b.st.st_mode & S_IFMT) || a.st.st_dev != markedDevice ||
            b.st.st_dev != keptDevice)
            return false;
        ProvedEntry entry{a.name, a.st, {}};
        if (S_ISDIR(a.st.st_mode)) {
            if (tree::isMountRootAt(markedFd, a.name) || tree::isMountRootAt(keptFd, b.name))
                return false;
            const tree::Fd below = tree::openSameFolder(markedFd, a.name, a.st);
            const tree::Fd keptBelow = tree::openSameFolder(keptFd, b.name, b.st);
            if (!below.valid() || !keptBelow.valid() ||
                !sameFolders(below.get(), keptBelow.get(), markedDevice, keptDevice, depth + 1, entry.children))
                return false;
        } else if (S_ISLNK(a.st.st_mode)) {
            if (!sameLink(markedFd, keptFd, a.name))
                return false;
        } else if (!S_ISREG(a.st.st_mode) || !sameFile(markedFd, keptFd, a, b.st, entry.st)) {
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

// Removes the proved `entries` of the open folder `folderFd`; true when all went.
bool removeProved(int folderFd, const std::vector<ProvedEntry>& entries, std::uint64_t* freed)
{
    bool all = true;
    for (const ProvedEntry& entry : entries) {
        if (S_ISDIR(entry.st.st_mode)) {
            const tree::Fd below = tree::openSameFolder(folderFd, entry.name, entry.st);
            if (!below.valid()) {
                struct stat now {};
                all = all && ::fstatat(folderFd, entry.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
                continue;
            }
            if (tree::isMountRootAt(folderFd, entry.name) || !removeProved(below.get(), entry.children, freed)) {
                all = false;
                continue;
            }
        }
        // A folder goes only when empty; a file or link only unchanged.
        all = removedOrGone(removeChecked(folderFd, entry.name, entry.st, !S_ISDIR(entry.st.st_mode), freed)) && all;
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

bool holdsAsProved(int folderFd, const std::vector<ProvedEntry>& entries)
{
    bool listed = false;
    const std::vector<tree::Entry> now = sortedEntries(folderFd, listed);
    if (!listed || now.size() != entries.size())
        return false;
    for (std::size_t i = 0; i < now.size(); ++i) {
        const struct stat& was = entries[i].st;
        const struct stat& is = now[i].st;
        if (now[i].name != entries[i].name || !sameInode(is, was))
            return false;
        if (!S_ISDIR(was.st_mode)) {
            if (is.st_size != was.st_size || !sameTime(is.st_mtim, was.st_mtim) || !sameTime(is.st_ctim, was.st_ctim))
                return false;
            continue;
        }
        const tree::Fd below = tree::openSameFolder(folderFd, now[i].name, was);
        if (!below.valid() || tree::isMountRootAt(folderFd, now[i].name) || !holdsAsProved(below.get(), entries[i].children))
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
        if (openRowFolder(*row, kept, keptFolder) != SourceState::Found || kept.st.st_ino == going.st.st_ino)
            continue;
        anyOther = true;
        std::vector<ProvedEntry> entries;
        if (!sameFolders(goingFolder.get(), keptFolder.get(), going.st.st_dev, kept.st.st_dev, 0, entries))
            continue;
        proof.parent = std::move(going.folder);
        proof.folder = std::move(goingFolder);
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
    if (!proof.folder.valid() || !removeProved(proof.folder.get(), proof.entries, freed))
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
           holdsAsProved(proof.folder.get(), proof.entries);
}

}  // namespace dw
