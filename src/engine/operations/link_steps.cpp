#include "engine/operations/link_steps.h"

#include "engine/operations/checked_remove.h"
#include "engine/operations/duplicate_recheck.h"
#include "platform/data_sharing.h"
#include "platform/extended_attributes.h"
#include "platform/extent_sharing.h"
#include "platform/file_status.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace dw {

namespace {

std::uint64_t allocated(const struct stat& st) { return static_cast<std::uint64_t>(st.st_blocks) * 512; }

bool sameTime(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The same inode with the size and modification time it was proved with;
// the change time moves with every new or removed name, so it is not asked.
bool sameFileAsProved(const struct stat& now, const struct stat& proved)
{
    return now.st_dev == proved.st_dev && now.st_ino == proved.st_ino && S_ISREG(now.st_mode) &&
           now.st_size == proved.st_size && sameTime(now.st_mtim, proved.st_mtim);
}

// Opened to be read without moving its access time where the kernel lets us.
platform::UniqueFd openForReading(const SourceEntry& entry)
{
    platform::UniqueFd fd = openFoundEntry(entry, O_RDONLY | O_NOATIME);
    if (!fd.valid() && errno == EPERM)  // O_NOATIME needs ownership
        fd = openFoundEntry(entry, O_RDONLY);
    return fd;
}

LinkOutcome outcomeOfErrno(int error)
{
    switch (error) {
    case EMLINK:
        return LinkOutcome::LinkLimit;
    case EROFS:
        return LinkOutcome::ReadOnly;
    case EXDEV:
        return LinkOutcome::OtherFileSystem;
    case EPERM:
    case EACCES:
        return LinkOutcome::NotPermitted;
    case ENOENT:
    case ESTALE:
        return LinkOutcome::Changed;
    default:
        return LinkOutcome::Failed;
    }
}

// Whether `method` can join the found files `copy` and `kept`: a hard link
// only on one device; shared data also across subvolumes of one btrfs.
bool reaches(LinkMethod method, const SourceEntry& copy, const SourceEntry& kept)
{
    if (copy.st.st_dev == kept.st.st_dev)
        return true;
    if (method == LinkMethod::HardLink)
        return false;
    const platform::UniqueFd a = openForReading(copy);
    const platform::UniqueFd b = openForReading(kept);
    return a.valid() && b.valid() && platform::oneFileSystem(a.get(), b.get());
}

// For a hard link: the found files may become one. Files we cannot open
// stay candidates; their proof and act refuse them with the reason.
bool mayJoin(const SourceEntry& copy, const SourceEntry& kept)
{
    const platform::UniqueFd a = openForReading(copy);
    const platform::UniqueFd b = openForReading(kept);
    if (!a.valid() || !b.valid())
        return true;
    return mayBecomeOneFile(a.get(), copy.st, b.get(), kept.st);
}

// Both files found again, each still as it was proved.
LinkOutcome findProvedPair(const ResultRow& marked, const LinkProof& proof, SourceEntry& copy,
                           SourceEntry& kept)
{
    const SourceState copyState =
        findSource(marked.path, SourceIdentity::of(marked).provedAs(proof.marked), copy);
    if (copyState != SourceState::Found)
        return copyState == SourceState::Gone ? LinkOutcome::Gone : LinkOutcome::Changed;
    if (findSource(proof.kept->path, SourceIdentity::of(*proof.kept).provedAs(proof.keptState),
                   kept) != SourceState::Found)
        return LinkOutcome::Changed;
    return LinkOutcome::Linked;
}

// The last look before a hard link takes the copy's place: the open copy
// and kept file are still the files proved, may still become one, and hold
// the same bytes, neither moving while it was read. Writes through a shared
// mapping move neither size nor times, so only the bytes tell.
LinkOutcome stillTheSame(int copyFd, int keptFd, const LinkProof& proof)
{
    struct stat copyBefore {}, keptBefore {};
    if (::fstat(copyFd, &copyBefore) != 0 || !sameFileAsProved(copyBefore, proof.marked) ||
        ::fstat(keptFd, &keptBefore) != 0 || !sameFileAsProved(keptBefore, proof.keptState))
        return LinkOutcome::Changed;
    if (!mayBecomeOneFile(copyFd, copyBefore, keptFd, keptBefore))
        return LinkOutcome::DifferentAccess;
    if (!platform::sameBytes(copyFd, keptFd, static_cast<std::uint64_t>(copyBefore.st_size)))
        return LinkOutcome::Changed;
    struct stat copyAfter {}, keptAfter {};
    if (::fstat(copyFd, &copyAfter) != 0 || !platform::sameSizeAndTimes(copyAfter, copyBefore) ||
        ::fstat(keptFd, &keptAfter) != 0 || !platform::sameSizeAndTimes(keptAfter, keptBefore))
        return LinkOutcome::Changed;
    return LinkOutcome::Linked;
}

bool exchangeNames(int folder, const std::string& a, const std::string& b)
{
    return ::renameat2(folder, a.c_str(), folder, b.c_str(), RENAME_EXCHANGE) == 0;
}

// Removes our private name `hidden` while it is still `expected`.
void dropPrivateName(int folder, const std::string& hidden, const struct stat& expected)
{
    struct stat now {};
    if (::fstatat(folder, hidden.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        now.st_dev == expected.st_dev && now.st_ino == expected.st_ino)
        (void)::unlinkat(folder, hidden.c_str(), 0);
}

// The kept file gets a second name in the copy's folder; both files are
// compared byte for byte through our handles; the new name then takes the
// copy's place in one exchange, and the copy's old entry goes only when it
// is the proved copy, else everything goes back.
LinkOutcome replaceByHardLink(const ResultRow& marked, const LinkProof& proof, LinkDone& done)
{
    SourceEntry copy, kept;
    if (LinkOutcome found = findProvedPair(marked, proof, copy, kept); found != LinkOutcome::Linked)
        return found;
    if (copy.st.st_dev != kept.st.st_dev)
        return LinkOutcome::OtherFileSystem;
    const int folder = copy.folder.get();
    if (!platform::supportsHardLinks(folder))
        return LinkOutcome::Unsupported;
    const platform::UniqueFd copyFd = openForReading(copy);
    if (!copyFd.valid())
        return outcomeOfErrno(errno);
    const platform::UniqueFd keptFd = openForReading(kept);
    if (!keptFd.valid())
        return outcomeOfErrno(errno);
    if (!mayBecomeOneFile(copyFd.get(), copy.st, keptFd.get(), kept.st))
        return LinkOutcome::DifferentAccess;
    const std::uint64_t shared = platform::sharedDataBytes(copyFd.get());
    const std::string hidden = privateName();
    if (::linkat(kept.folder.get(), kept.name.c_str(), folder, hidden.c_str(), 0) != 0)
        return outcomeOfErrno(errno);
    struct stat link {};
    if (::fstatat(folder, hidden.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0)
        return LinkOutcome::Failed;
    if (!sameFileAsProved(link, proof.keptState)) {  // the kept name changed hands
        dropPrivateName(folder, hidden, link);
        return LinkOutcome::Changed;
    }
    if (const LinkOutcome same = stillTheSame(copyFd.get(), keptFd.get(), proof); same != LinkOutcome::Linked) {
        dropPrivateName(folder, hidden, link);
        return same;
    }
    if (!exchangeNames(folder, hidden, copy.name)) {
        const int error = errno;
        dropPrivateName(folder, hidden, link);
        return error == EINVAL ? LinkOutcome::Unsupported : outcomeOfErrno(error);
    }
    struct stat old {};
    const bool isCopy = ::fstatat(folder, hidden.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
                        sameFileAsProved(old, proof.marked);
    if (isCopy && ::unlinkat(folder, hidden.c_str(), 0) == 0) {
        done.now = link;
        done.freed = old.st_nlink == 1 && allocated(old) > shared ? allocated(old) - shared : 0;
        return LinkOutcome::Linked;
    }
    const int error = errno;
    // Another entry took the copy's name, or the old entry would not go:
    // each name gets its entry back and our link goes. Should the copy's
    // name change hands again meanwhile, what the private name then holds
    // stays there, hidden but whole.
    if (exchangeNames(folder, hidden, copy.name))
        dropPrivateName(folder, hidden, link);
    return isCopy ? outcomeOfErrno(error) : LinkOutcome::Changed;
}

// The copy keeps its inode, owner, mode and times; the kernel compares each
// range under lock and shares it only when equal, so bytes written since the
// proof, through a mapping too, leave the copy as it is.
LinkOutcome shareData(const ResultRow& marked, const LinkProof& proof, LinkDone& done)
{
    SourceEntry copy, kept;
    if (LinkOutcome found = findProvedPair(marked, proof, copy, kept); found != LinkOutcome::Linked)
        return found;
    platform::UniqueFd source = openFoundEntry(kept, O_RDONLY);
    if (!source.valid())
        return LinkOutcome::Changed;
    platform::UniqueFd destination = openFoundEntry(copy, O_RDWR);
    if (!destination.valid())
        return outcomeOfErrno(errno);
    if (!platform::oneFileSystem(source.get(), destination.get()))
        return LinkOutcome::OtherFileSystem;
    struct stat before {};
    struct stat keptBefore {};
    if (::fstat(destination.get(), &before) != 0 || !sameFileAsProved(before, proof.marked) ||
        ::fstat(source.get(), &keptBefore) != 0 || !sameFileAsProved(keptBefore, proof.keptState))
        return LinkOutcome::Changed;
    const std::uint64_t freed = bytesFreedByLink(LinkMethod::SharedData, destination.get(), before);
    const platform::ShareResult shared = platform::shareIdenticalData(
        source.get(), destination.get(), static_cast<std::uint64_t>(before.st_size));
    switch (shared.status) {
    case platform::ShareStatus::Shared:
        break;
    case platform::ShareStatus::Differs:
        return LinkOutcome::Changed;
    case platform::ShareStatus::Unsupported:
        return LinkOutcome::Unsupported;
    case platform::ShareStatus::OtherDevice:
        return LinkOutcome::OtherFileSystem;
    case platform::ShareStatus::NotPermitted:
        return outcomeOfErrno(shared.error);
    case platform::ShareStatus::Failed:
        return LinkOutcome::Failed;
    }
    if (::fstat(destination.get(), &done.now) != 0)
        done.now = before;
    done.freed = freed;
    done.heldAlone = allocated(before) > freed ? allocated(before) - freed : 0;
    return LinkOutcome::Linked;
}

}  // namespace

platform::UniqueFd openFoundEntry(const SourceEntry& entry, int access)
{
    platform::UniqueFd fd(::openat(entry.folder.get(), entry.name.c_str(),
                                   access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st {};
    if (fd.valid() && (::fstat(fd.get(), &st) != 0 || st.st_dev != entry.st.st_dev ||
                       st.st_ino != entry.st.st_ino)) {
        fd.reset();
        errno = ESTALE;  // another file under the name now
    }
    return fd;
}

std::uint64_t bytesFreedByLink(LinkMethod method, int fd, const struct stat& st)
{
    if (method == LinkMethod::HardLink)
        return st.st_nlink == 1 ? platform::bytesFreedByRemoval(fd, allocated(st)) : 0;
    const platform::ExtentSharing sharing = platform::extentSharing(fd);
    return sharing.known ? std::min(sharing.unshared(), allocated(st)) : allocated(st);
}

bool mayBecomeOneFile(int a, const struct stat& first, int b, const struct stat& second)
{
    return first.st_uid == second.st_uid && first.st_gid == second.st_gid &&
           first.st_mode == second.st_mode && platform::sameExtendedAttributes(a, b);
}

LinkOutcome proveLinkPair(const LinkGroup& group, const ResultRow& marked, LinkMethod method,
                          LinkProof& proof)
{
    SourceEntry copy;
    switch (findSource(marked.path, SourceIdentity::of(marked), copy)) {
    case SourceState::Gone:
        return LinkOutcome::Gone;
    case SourceState::Refused:
        return LinkOutcome::Changed;
    case SourceState::Found:
        break;
    }
    if (!S_ISREG(copy.st.st_mode))
        return LinkOutcome::Changed;
    LinkGroup joinable;
    bool elsewhere = false;
    bool otherAccess = false;
    for (const ResultRow* row : group) {
        if (row->checked || row == &marked || row->path == marked.path)
            continue;
        SourceEntry kept;
        if (findSource(row->path, SourceIdentity::of(*row), kept) != SourceState::Found)
            continue;
        if (kept.st.st_dev == copy.st.st_dev && kept.st.st_ino == copy.st.st_ino)
            return LinkOutcome::AlreadyLinked;
        if (!reaches(method, copy, kept)) {
            elsewhere = true;
        } else if (method == LinkMethod::HardLink && !mayJoin(copy, kept)) {
            otherAccess = true;
        } else {
            joinable.push_back(row);
        }
    }
    if (joinable.empty()) {
        if (otherAccess)
            return LinkOutcome::DifferentAccess;
        return elsewhere ? LinkOutcome::OtherFileSystem : LinkOutcome::NoKeptCopy;
    }
    switch (recheckDuplicate(joinable, marked, &proof.marked, &proof.keptState, &proof.kept)) {
    case RecheckOutcome::Proven:
        return LinkOutcome::Linked;
    case RecheckOutcome::MarkedGone:
        return LinkOutcome::Gone;
    case RecheckOutcome::NoKeptCopy:
        return LinkOutcome::NoKeptCopy;
    case RecheckOutcome::Changed:
        break;
    }
    return LinkOutcome::Changed;
}

LinkOutcome linkProvedPair(const ResultRow& marked, LinkMethod method, const LinkProof& proof,
                           LinkDone& done)
{
    return method == LinkMethod::HardLink ? replaceByHardLink(marked, proof, done)
                                          : shareData(marked, proof, done);
}

}  // namespace dw
