#include "engine/operations/duplicate_recheck.h"

#include "engine/operations/source_check.h"
#include "platform/file_status.h"
#include "platform/safe_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

namespace dw {

namespace {


// A row's file opened for reading: found again without following links,
// still the row's file, a regular file, opened from its checked folder.
class OpenedCopy {
public:
    OpenedCopy() = default;
    ~OpenedCopy()
    {
        if (restoreAccess_) {
            const struct timespec times[2] = {opened_.st_atim, {0, UTIME_OMIT}};
            ::futimens(fd_.get(), times);
        }
    }
    OpenedCopy(const OpenedCopy&) = delete;
    OpenedCopy& operator=(const OpenedCopy&) = delete;

    SourceState open(const ResultRow& row)
    {
        const SourceState state = findSource(row.path, SourceIdentity::of(row), entry_);
        if (state != SourceState::Found)
            return state;
        if (!S_ISREG(entry_.st.st_mode))
            return SourceState::Refused;
        const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
        fd_.reset(::openat(entry_.folder.get(), entry_.name.c_str(), flags | O_NOATIME));
        if (!fd_.valid() && errno == EPERM) {
            // O_NOATIME needs ownership: read normally and put the time back.
            fd_.reset(::openat(entry_.folder.get(), entry_.name.c_str(), flags));
            restoreAccess_ = fd_.valid();
        }
        if (!fd_.valid())
            return errno == ENOENT ? SourceState::Gone : SourceState::Refused;
        if (::fstat(fd_.get(), &opened_) != 0 || opened_.st_dev != entry_.st.st_dev ||
            opened_.st_ino != entry_.st.st_ino || !S_ISREG(opened_.st_mode)) {
            restoreAccess_ = false;
            return SourceState::Refused;
        }
        return SourceState::Found;
    }

    int fd() const { return fd_.get(); }
    const struct stat& status() const { return opened_; }
    // Still as opened: the pieces read came from one version of the file.
    bool unchanged() const
    {
        struct stat now {};
        return ::fstat(fd_.get(), &now) == 0 && platform::sameSizeAndTimes(now, opened_);
    }
    // The entry found for the row: its folder's handle, its name, its status.
    SourceEntry& entry() { return entry_; }

private:
    SourceEntry entry_;
    platform::UniqueFd fd_;
    struct stat opened_ {};
    bool restoreAccess_ = false;
};

// Two views of one file: the same inode, or an overlay mount's view of a
// lower file (another device, the same inode number, size and times).
bool possiblySameFile(const struct stat& a, const struct stat& b)
{
    if (a.st_ino != b.st_ino)
        return false;
    return a.st_dev == b.st_dev || platform::sameSizeAndTimes(a, b);
}

// Byte for byte, and neither file moved while it was read.
bool sameBytes(const OpenedCopy& a, const OpenedCopy& b)
{
    if (a.status().st_size != b.status().st_size)
        return false;
    if (!platform::sameBytes(a.fd(), b.fd(), static_cast<std::uint64_t>(a.status().st_size)))
        return false;
    return a.unchanged() && b.unchanged();
}

}  // namespace

RecheckOutcome recheckDuplicate(const std::vector<const ResultRow*>& group, const ResultRow& marked,
                                DuplicateProof& proof)
{
    OpenedCopy going;
    switch (going.open(marked)) {
    case SourceState::Gone:
        return RecheckOutcome::MarkedGone;
    case SourceState::Refused:
        return RecheckOutcome::Changed;
    case SourceState::Found:
        break;
    }
    bool anyOther = false;
    for (const ResultRow* row : group) {
        if (row == &marked || row->checked || row->path == marked.path)
            continue;
        OpenedCopy kept;
        if (kept.open(*row) != SourceState::Found ||
            possiblySameFile(kept.status(), going.status()))
            continue;
        anyOther = true;
        // Never the status alone: a write through a shared mapping keeps it.
        if (sameBytes(going, kept)) {
            proof.markedState = going.status();
            proof.marked = std::move(going.entry());
            proof.keptRow = row;
            proof.keptState = kept.status();
            return RecheckOutcome::Proven;
        }
    }
    return anyOther ? RecheckOutcome::Changed : RecheckOutcome::NoKeptCopy;
}

RecheckOutcome recheckDuplicate(const std::vector<const ResultRow*>& group, const ResultRow& marked,
                                struct stat* proved, struct stat* keptProved,
                                const ResultRow** keptRow)
{
    DuplicateProof proof;
    const RecheckOutcome outcome = recheckDuplicate(group, marked, proof);
    if (outcome == RecheckOutcome::Proven) {
        if (proved)
            *proved = proof.markedState;
        if (keptProved)
            *keptProved = proof.keptState;
        if (keptRow)
            *keptRow = proof.keptRow;
    }
    return outcome;
}

}  // namespace dw
