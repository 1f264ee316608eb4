#include "engine/operations/copy_links.h"

#include "engine/operations/checked_remove.h"
#include "engine/operations/duplicate_recheck.h"
#include "engine/operations/source_check.h"
#include "engine/texts.h"
#include "platform/data_sharing.h"
#include "platform/extent_sharing.h"
#include "platform/file_status.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <set>
#include <unordered_map>

namespace dw {

namespace {

using Group = std::vector<const ResultRow*>;

std::unordered_map<std::uint32_t, Group> groupsOf(const ResultList& list)
{
    std::unordered_map<std::uint32_t, Group> groups;
    for (const ResultRow& row : list.rows())
        if (row.group != 0)
            groups[row.group].push_back(&row);
    return groups;
}

bool keepsARow(const Group& group)
{
    for (const ResultRow* row : group)
        if (!row->checked)
            return true;
    return false;
}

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

// The entry `entry` names, opened without following a link and checked to
// be the file found; else invalid, with errno set (ESTALE: another file).
platform::UniqueFd openEntry(const SourceEntry& entry, int access)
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

// What replacing the marked file would free now; `st` is its status.
std::uint64_t bytesFreed(LinkMethod method, int fd, const struct stat& st)
{
    if (method == LinkMethod::HardLink)
        return st.st_nlink == 1 ? platform::bytesFreedByRemoval(fd, allocated(st)) : 0;
    const platform::ExtentSharing sharing = platform::extentSharing(fd);
    return sharing.known ? std::min(sharing.unshared(), allocated(st)) : allocated(st);
}

// The proof of one pair, made right before the act.
struct Proof {
    const ResultRow* kept = nullptr;
    struct stat marked {};
    struct stat keptState {};
};

// Finds the kept copies of `marked` on its own file system and proves one of
// them again. AlreadyLinked when one of them is the marked file itself.
LinkOutcome prove(const Group& group, const ResultRow& marked, Proof& proof)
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
    Group sameDevice;
    bool elsewhere = false;
    for (const ResultRow* row : group) {
        if (row->checked || row == &marked || row->path == marked.path)
            continue;
        SourceEntry kept;
        if (findSource(row->path, SourceIdentity::of(*row), kept) != SourceState::Found)
            continue;
        if (kept.st.st_dev != copy.st.st_dev) {
            elsewhere = true;
            continue;
        }
        if (kept.st.st_ino == copy.st.st_ino)
            return LinkOutcome::AlreadyLinked;
        sameDevice.push_back(row);
    }
    if (sameDevice.empty())
        return elsewhere ? LinkOutcome::OtherFileSystem : LinkOutcome::NoKeptCopy;
    switch (recheckDuplicate(sameDevice, marked, &proof.marked, &proof.keptState, &proof.kept)) {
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

// Both files found again, each still as it was proved.
LinkOutcome findProvedPair(const ResultRow& marked, const Proof& proof, SourceEntry& copy,
                           SourceEntry& kept)
{
    const SourceState copyState =
        findSource(marked.path, SourceIdentity::of(marked).provedAs(proof.marked), copy);
    if (copyState != SourceState::Found)
        return copyState == SourceState::Gone ? LinkOutcome::Gone : LinkOutcome::Changed;
    if (findSource(proof.kept->path, SourceIdentity::of(*proof.kept).provedAs(proof.keptState),
                   kept) != SourceState::Found)
        return LinkOutcome::Changed;
    if (copy.st.st_dev != kept.st.st_dev)
        return LinkOutcome::OtherFileSystem;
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

struct Done {
    struct stat now {};
    std::uint64_t freed = 0;
    std::uint64_t heldAlone = 0;
};

// The kept file gets a second name in the copy's folder, which then takes
// the copy's place in one exchange; the copy's old entry goes only when it
// is the proved copy, else everything goes back.
LinkOutcome replaceByHardLink(const ResultRow& marked, const Proof& proof, Done& done)
{
    SourceEntry copy, kept;
    if (LinkOutcome found = findProvedPair(marked, proof, copy, kept); found != LinkOutcome::Linked)
        return found;
    const int folder = copy.folder.get();
    if (!platform::supportsHardLinks(folder))
        return LinkOutcome::Unsupported;
    std::uint64_t shared = 0;
    if (platform::UniqueFd fd = openEntry(copy, O_RDONLY); fd.valid())
        shared = platform::sharedDataBytes(fd.get());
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

// The copy keeps its inode; the kernel compares each range under lock and
// shares it only when equal.
LinkOutcome shareData(const ResultRow& marked, const Proof& proof, Done& done)
{
    SourceEntry copy, kept;
    if (LinkOutcome found = findProvedPair(marked, proof, copy, kept); found != LinkOutcome::Linked)
        return found;
    platform::UniqueFd source = openEntry(kept, O_RDONLY);
    if (!source.valid())
        return LinkOutcome::Changed;
    platform::UniqueFd destination = openEntry(copy, O_RDWR);
    if (!destination.valid())
        return outcomeOfErrno(errno);
    struct stat before {};
    struct stat keptBefore {};
    if (::fstat(destination.get(), &before) != 0 || !sameFileAsProved(before, proof.marked) ||
        ::fstat(source.get(), &keptBefore) != 0 || !sameFileAsProved(keptBefore, proof.keptState))
        return LinkOutcome::Changed;
    const std::uint64_t freed = bytesFreed(LinkMethod::SharedData, destination.get(), before);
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

namespace {

// planLinks; the bytes only `withBytes` (they take opening every file).
LinkPlan makePlan(const ResultList& list, LinkMethod method, bool withBytes)
{
    LinkPlan plan;
    const auto groups = groupsOf(list);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const ResultRow& row = list.row(i);
        if (!row.checked || row.group == 0 || row.isFolder())
            continue;
        if (!keepsARow(groups.at(row.group))) {
            plan.withoutKeptCopy.push_back(i);
            continue;
        }
        plan.rows.push_back(i);
        if (!withBytes)
            continue;
        SourceEntry entry;
        if (findSource(row.path, SourceIdentity::of(row), entry) != SourceState::Found ||
            !S_ISREG(entry.st.st_mode))
            continue;
        bool alreadyOne = false;
        for (const ResultRow* other : groups.at(row.group))
            alreadyOne = alreadyOne || (!other->checked && other->device == entry.st.st_dev &&
                                        other->inode == entry.st.st_ino);
        if (alreadyOne)
            continue;
        if (platform::UniqueFd fd = openEntry(entry, O_RDONLY); fd.valid())
            plan.bytesToFree += bytesFreed(method, fd.get(), entry.st);
    }
    return plan;
}

}  // namespace

LinkPlan planLinks(const ResultList& list, LinkMethod method) { return makePlan(list, method, true); }

LinkAvailability linkAvailability(const ResultList& list, LinkMethod method)
{
    const LinkPlan plan = makePlan(list, method, false);
    if (plan.rows.empty())
        return LinkAvailability::NothingToLink;
    std::set<std::uint64_t> probed;
    for (std::size_t index : plan.rows) {
        const ResultRow& row = list.row(index);
        if (!probed.insert(row.device).second)
            continue;
        SourceEntry entry;
        if (findSource(row.path, SourceIdentity::of(row), entry) != SourceState::Found)
            continue;
        platform::UniqueFd fd = openEntry(entry, O_RDONLY);
        if (!fd.valid())
            continue;
        const bool can = method == LinkMethod::HardLink ? platform::supportsHardLinks(fd.get())
                                                        : platform::supportsDataSharing(fd.get());
        if (can)
            return LinkAvailability::Available;
    }
    return method == LinkMethod::HardLink ? LinkAvailability::NoHardLinks
                                          : LinkAvailability::NoSharedData;
}

LinkReport linkCopies(ResultList& list, LinkMethod method, Progress& progress)
{
    LinkReport report;
    const LinkPlan plan = makePlan(list, method, false);
    for (std::size_t index : plan.withoutKeptCopy)
        report.left.push_back({list.row(index).path, LinkOutcome::NoKeptCopy});
    const auto groups = groupsOf(list);
    progress.cancel.store(false, std::memory_order_relaxed);
    progress.setRange(0, plan.rows.size());
    progress.show();
    for (std::size_t index : plan.rows) {
        const ResultRow& marked = list.row(index);
        Proof proof;
        LinkOutcome outcome = prove(groups.at(marked.group), marked, proof);
        if (outcome == LinkOutcome::Linked) {
            progress.setFolder(marked.path);
            Done done;
            outcome = method == LinkMethod::HardLink ? replaceByHardLink(marked, proof, done)
                                                     : shareData(marked, proof, done);
            if (outcome == LinkOutcome::Linked) {
                ++report.linked;
                report.freedBytes += done.freed;
                list.setLinked(index,
                               method == LinkMethod::HardLink ? RowLink::HardLink : RowLink::SharedData,
                               done.now.st_dev, done.now.st_ino,
                               platform::toNanoseconds(done.now.st_mtim),
                               platform::toNanoseconds(done.now.st_ctim), done.heldAlone);
            }
        }
        if (outcome == LinkOutcome::AlreadyLinked) {
            ++report.alreadyLinked;
            list.setChecked(index, false);
        } else if (outcome != LinkOutcome::Linked && outcome != LinkOutcome::Gone) {
            report.left.push_back({marked.path, outcome});
        }
        progress.step();
        if (progress.cancelled()) {
            report.cancelled = true;
            break;
        }
    }
    progress.hide();
    return report;
}

namespace {

void replaceFirst(std::string& text, const char* what, const std::string& with)
{
    if (const auto at = text.find(what); at != std::string::npos)
        text.replace(at, std::char_traits<char>::length(what), with);
}

}  // namespace

std::string linkQuestion(LinkMethod method, std::size_t count, std::uint64_t bytes)
{
    std::string question = method == LinkMethod::HardLink ? text::HardLinkQuestion : text::ShareDataQuestion;
    replaceFirst(question, "%d", std::to_string(count));
    replaceFirst(question, "%s", text::filesWord(count));
    replaceFirst(question, "%s", FormatSize(bytes));
    return question;
}

std::string linkDoneText(LinkMethod method, const LinkReport& report)
{
    std::string done = method == LinkMethod::HardLink ? text::HardLinkDone : text::ShareDataDone;
    replaceFirst(done, "%d", std::to_string(report.linked));
    replaceFirst(done, "%s", FormatSize(report.freedBytes));
    if (report.alreadyLinked != 0) {
        std::string already = text::AlreadyOneFile;
        replaceFirst(already, "%d", std::to_string(report.alreadyLinked));
        done += '\n' + already;
    }
    return done;
}

const char* whyLeftText(LinkOutcome why)
{
    switch (why) {
    case LinkOutcome::Changed:
        return text::ChangedSinceSearch;
    case LinkOutcome::NoKeptCopy:
        return text::NoKeptCopyLeft;
    case LinkOutcome::OtherFileSystem:
        return text::KeptOnOtherFileSystem;
    case LinkOutcome::LinkLimit:
        return text::LinkLimitReached;
    case LinkOutcome::ReadOnly:
        return text::ReadOnlyFileSystem;
    case LinkOutcome::Unsupported:
        return text::LinkUnsupported;
    case LinkOutcome::NotPermitted:
        return text::LinkNotPermitted;
    case LinkOutcome::Linked:
    case LinkOutcome::AlreadyLinked:
    case LinkOutcome::Gone:
    case LinkOutcome::Failed:
        break;
    }
    return text::LinkFailed;
}

}  // namespace dw
