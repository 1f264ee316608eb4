/*
 * Works out, checks and carries out the replacement of marked duplicate rows by links to a kept
 * copy, and builds the texts shown around it. groupsOf gathers each group's rows, and makePlan
 * splits the marked rows into those with an unmarked row to link to and those without. Byte
 * counting is optional because it opens every file. linkAvailability and linkCopies both plan
 * without bytes. linkCopies then proves each pair again with proveLinkPair before linkProvedPair
 * acts, and records each result in the list and the report.
 */
#include "engine/operations/copy_links.h"

#include "engine/operations/link_steps.h"
#include "engine/operations/source_check.h"
#include "engine/texts.h"
#include "platform/data_sharing.h"
#include "platform/file_status.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <set>
#include <unordered_map>

namespace dw {

namespace {

using Group = LinkGroup;

// Rows with group 0 belong to no group and are left out. The map holds pointers into the list's
// rows, so it must not outlive them.
std::unordered_map<std::uint32_t, Group> groupsOf(const ResultList& list)
{
    std::unordered_map<std::uint32_t, Group> groups;
    for (const ResultRow& row : list.rows())
        if (row.group != 0)
            groups[row.group].push_back(&row);
    return groups;
}

// A group keeps a row when at least one row is unchecked, since unchecked rows are the ones that
// stay. An empty group gives false.
bool keepsARow(const Group& group)
{
    for (const ResultRow* row : group)
        if (!row->checked)
            return true;
    return false;
}

// For a hard link: some kept row of the group on the marked file's device
// may become one file with it (owner, group, mode, attributes), so that
// the act would not leave it for that.
bool anyJoinable(const Group& group, const SourceEntry& marked, int markedFd)
{
    // Checked rows are skipped because they are the ones going. A kept row is skipped if it is no
    // longer found as its own file, or if it lies on another device, where a hard link cannot
    // reach.
    for (const ResultRow* other : group) {
        if (other->checked)
            continue;
        SourceEntry kept;
        if (findSource(other->path, SourceIdentity::of(*other), kept) != SourceState::Found ||
            kept.st.st_dev != marked.st.st_dev)
            continue;
        platform::UniqueFd fd = openFoundEntry(kept, O_RDONLY);
        if (!fd.valid() || mayBecomeOneFile(markedFd, marked.st, fd.get(), kept.st))
            return true;  // one we cannot read is the act's to judge
    }
    return false;
}

// planLinks; the bytes only `withBytes` (they take opening every file).
LinkPlan makePlan(const ResultList& list, LinkMethod method, bool withBytes)
{
    LinkPlan plan;
    const auto groups = groupsOf(list);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const ResultRow& row = list.row(i);
        // Unchecked rows, ungrouped rows and folders are never linked, so they go in neither list.
        if (!row.checked || row.group == 0 || row.isFolder())
            continue;
        // at() finds every group here, because groupsOf added each row with a nonzero group.
        if (!keepsARow(groups.at(row.group))) {
            plan.withoutKeptCopy.push_back(i);
            continue;
        }
        plan.rows.push_back(i);
        if (!withBytes)
            continue;
        // Only a regular file found again as the row's own file adds bytes. A row that fails here
        // stays in plan.rows and adds nothing.
        SourceEntry entry;
        if (findSource(row.path, SourceIdentity::of(row), entry) != SourceState::Found ||
            !S_ISREG(entry.st.st_mode))
            continue;
        // A kept row naming the same device and inode means the file is already one with a kept
        // copy, so linking frees nothing. For example, marked dev 5 ino 42 and kept dev 5 ino 42
        // are skipped.
        bool alreadyOne = false;
        for (const ResultRow* other : groups.at(row.group))
            alreadyOne = alreadyOne || (!other->checked && other->device == entry.st.st_dev &&
                                        other->inode == entry.st.st_ino);
        if (alreadyOne)
            continue;
        platform::UniqueFd fd = openFoundEntry(entry, O_RDONLY);
        if (!fd.valid())
            continue;
        // For a hard link, bytes count only when some kept copy on that device may become one file
        // with it.
        if (method == LinkMethod::HardLink && !anyJoinable(groups.at(row.group), entry, fd.get()))
            continue;
        plan.bytesToFree += bytesFreedByLink(method, fd.get(), entry.st);
    }
    return plan;
}

}  // namespace

LinkPlan planLinks(const ResultList& list, LinkMethod method) { return makePlan(list, method, true); }

LinkAvailability linkAvailability(const ResultList& list, LinkMethod method)
{
    // Planned without bytes, so this check opens only the files it probes.
    const LinkPlan plan = makePlan(list, method, false);
    if (plan.rows.empty())
        return LinkAvailability::NothingToLink;
    // Each device is probed at most once. A device counts as probed even when its first row's file
    // is not found or does not open, so later rows on it are not tried.
    std::set<std::uint64_t> probed;
    for (std::size_t index : plan.rows) {
        const ResultRow& row = list.row(index);
        if (!probed.insert(row.device).second)
            continue;
        SourceEntry entry;
        if (findSource(row.path, SourceIdentity::of(row), entry) != SourceState::Found)
            continue;
        platform::UniqueFd fd = openFoundEntry(entry, O_RDONLY);
        if (!fd.valid())
            continue;
        const bool can = method == LinkMethod::HardLink ? platform::supportsHardLinks(fd.get())
                                                        : platform::supportsDataSharing(fd.get());
        if (can)
            return LinkAvailability::Available;
    }
    // No probed device supports the method, or no file could be probed at all.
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
    // The cancel flag is cleared before the run, so an earlier cancel does not stop it. It is read
    // only after each path.
    progress.cancel.store(false, std::memory_order_relaxed);
    progress.setRange(0, plan.rows.size());
    progress.show();
    for (std::size_t index : plan.rows) {
        const ResultRow& marked = list.row(index);
        LinkProof proof;
        // Each pair is proved again right before the act. An outcome other than Linked skips the
        // act and is reported below.
        LinkOutcome outcome = proveLinkPair(groups.at(marked.group), marked, method, proof);
        if (outcome == LinkOutcome::Linked) {
            progress.setFolder(marked.path);
            LinkDone done;
            outcome = linkProvedPair(marked, method, proof, done);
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
        // An already linked row is unchecked so it is not offered again. A Gone path is dropped
        // without being reported as left.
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

// Only the first occurrence is replaced, so repeated placeholders are filled in call order. A text
// without the placeholder stays as it is.
void replaceFirst(std::string& text, const char* what, const std::string& with)
{
    if (const auto at = text.find(what); at != std::string::npos)
        text.replace(at, std::char_traits<char>::length(what), with);
}

}  // namespace

std::string linkQuestion(LinkMethod method, std::size_t count, std::uint64_t bytes)
{
    std::string question = method == LinkMethod::HardLink ? text::HardLinkQuestion : text::ShareDataQuestion;
    // The order matters: the question's first "%s" takes the files word, the second the formatted
    // size.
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
    // The line about paths that were already one file is added only when there were some.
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
    case LinkOutcome::DifferentAccess:
        return text::DifferentOwnersOrAccess;
    // These outcomes have no reason of their own and fall through to the general failure text.
    case LinkOutcome::Linked:
    case LinkOutcome::AlreadyLinked:
    case LinkOutcome::Gone:
    case LinkOutcome::Failed:
        break;
    }
    return text::LinkFailed;
}

}  // namespace dw
