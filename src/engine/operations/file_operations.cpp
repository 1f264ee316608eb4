#include "engine/operations/file_operations.h"

#include "engine/operations/checked_remove.h"
#include "engine/operations/duplicate_recheck.h"
#include "engine/operations/file_operations_tree.h"
#include "engine/operations/file_transfer.h"
#include "engine/operations/folder_recheck.h"
#include "engine/operations/freed_space.h"
#include "engine/operations/listed_folder.h"
#include "engine/operations/own_delete.h"
#include "engine/texts.h"
#include "platform/file_status.h"
#include "platform/trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>


namespace dw {

void FileOperations::clear()
{
    sources_.clear();
    identities_.clear();
    shownBytes_.clear();
    refused_.clear();
    copies_ = nullptr;
    recheckRows_.clear();
    folderProofs_.clear();
    listedFolders_.clear();
    fileProofs_.clear();
    destinations_.clear();
    operation_ = FileOperation::Delete;
    toRecycleBin_ = false;
    prepared_ = false;
}

void FileOperations::addSource(const std::string& path, const SourceIdentity& expected)
{
    sources_.push_back(path);
    identities_.push_back(expected);
    shownBytes_.push_back(expected.size);
    recheckRows_.push_back(std::string::npos);
}

bool FileOperations::keptCopyHolds(std::size_t index, OperationReport& report)
{
    if (!copies_ || index >= recheckRows_.size() || recheckRows_[index] == std::string::npos)
        return true;
    const std::size_t marked = recheckRows_[index];
    const std::uint32_t group = copies_->row(marked).group;
    std::size_t begin = marked;
    while (begin > 0 && copies_->row(begin - 1).group == group)
        --begin;
    std::vector<const ResultRow*> rows;
    for (std::size_t i = begin; i < copies_->size() && copies_->row(i).group == group; ++i)
        rows.push_back(&copies_->row(i));
    folderProofs_.erase(index);
    fileProofs_.erase(index);
    auto folderProof = std::make_shared<FolderProof>();
    auto fileProof = std::make_shared<DuplicateProof>();
    const ResultRow& row = copies_->row(marked);
    const RecheckOutcome outcome = row.isFolder() ? recheckIdenticalFolder(rows, row, *folderProof)
                                                  : recheckDuplicate(rows, row, *fileProof);
    switch (outcome) {
    case RecheckOutcome::Proven:
        // The act takes it only as it was proved: a delete through the
        // handle the proof found it by; a move, found again, in that state.
        if (row.isFolder()) {
            folderProofs_[index] = std::move(folderProof);
        } else {
            identities_[index] = identities_[index].provedAs(fileProof->markedState);
            fileProofs_[index] = std::move(fileProof);
        }
        return true;
    case RecheckOutcome::MarkedGone:  // the act finds it gone and says so
        return true;
    case RecheckOutcome::Changed:
        report.changed.push_back(sources_[index]);
        return false;
    case RecheckOutcome::NoKeptCopy:
        report.noKeptCopy.push_back(sources_[index]);
        return false;
    }
    return false;
}

std::uint64_t FileOperations::sourceBytes() const
{
    std::uint64_t bytes = 0;
    for (std::uint64_t shown : shownBytes_)
        bytes += shown;
    return bytes;
}

void FileOperations::addDestination(const std::string& path) { destinations_.push_back(path); }

void FileOperations::prepare(FileOperation operation, bool toRecycleBin)
{
    operation_ = operation;
    toRecycleBin_ = toRecycleBin;
    prepared_ = true;
}

Progress& FileOperations::startProgress(const char* title, const char* phase)
{
    Progress& progress = prompts_.progress();
    progress.cancel.store(false, std::memory_order_relaxed);
    progress.setTitle(title);
    progress.setPhase(phase);
    progress.setFolder({});
    progress.setRange(0, sources_.size());
    progress.show();
    return progress;
}

OperationReport FileOperations::runSystemOperation()
{
    if (!prepared_ || sources_.empty())
        return {};
    switch (operation_) {
    case FileOperation::Delete:
        return toRecycleBin_ ? deleteToTrash() : deleteOwn();
    case FileOperation::Copy:
    case FileOperation::Move:
        // Each source into one folder; the list of paths names no other shape.
        if (destinations_.size() != 1)
            return {};
        return transfer();
    }
    return {};
}

OperationReport FileOperations::deletePaths(bool useSystem, bool toRecycleBin)
{
    OperationReport report;
    if (sources_.empty())
        return report;
    if (useSystem) {
        prepare(FileOperation::Delete, toRecycleBin);
        report = runSystemOperation();
    } else {
        report = deleteOwn();
    }
    clear();
    return report;
}

namespace {

enum class SourceResult { Done, Left, Cancelled };

// Runs `act` on each source (by its index) in order, stepping the progress:
// what `act` could not do stays in the report's list, and a cancel leaves
// every source from there on untouched.
template <typename Act>
void forEachSource(const std::vector<std::string>& sources, Progress& progress, OperationReport& report,
                   Act act)
{
    for (std::size_t i = 0; i < sources.size(); ++i) {
        SourceResult result = progress.cancelled() ? SourceResult::Cancelled : act(i);
        if (result == SourceResult::Cancelled) {
            report.cancelled = true;
            report.left.insert(report.left.end(), sources.begin() + static_cast<std::ptrdiff_t>(i), sources.end());
            break;
        }
        if (result == SourceResult::Done)
            ++report.done;
        else
            report.left.push_back(sources[i]);
        progress.step();
    }
    progress.hide();
}

// Notes `path` among the report's changed paths when its file is still there
// but no longer as the search saw it (the act refused it for that).
void noteIfChanged(const std::string& path, const SourceIdentity& expected, OperationReport& report)
{
    if (!expected.stateKnown || (!report.changed.empty() && report.changed.back() == path))
        return;
    SourceIdentity sameFile = expected;
    sameFile.stateKnown = false;
    SourceEntry entry;
    if (findSource(path, sameFile, entry) == SourceState::Found && !expected.matches(entry.st))
        report.changed.push_back(path);
}

// `act`, noting each source it left because its file changed since the search.
template <typename Act>
auto notingChanged(const std::vector<std::string>& sources, const std::vector<SourceIdentity>& identities,
                   OperationReport& report, Act act)
{
    return [&sources, &identities, &report, act](std::size_t i) {
        const SourceResult result = act(i);
        if (result == SourceResult::Left)
            noteIfChanged(sources[i], identities[i], report);
        return result;
    };
}

SourceResult resultOf(DeleteOutcome outcome)
{
    switch (outcome) {
    case DeleteOutcome::Deleted:
        return SourceResult::Done;
    case DeleteOutcome::Cancelled:
        return SourceResult::Cancelled;
    case DeleteOutcome::Failed:
        break;
    }
    return SourceResult::Left;
}

// Whether the proved file is still, under the name its proof found it by,
// the file in the state its bytes were compared in.
bool stillAsProved(const DuplicateProof& proof)
{
    struct stat now {};
    return ::fstatat(proof.marked.folder.get(), proof.marked.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
           now.st_dev == proof.markedState.st_dev && now.st_ino == proof.markedState.st_ino &&
           platform::sameSizeAndTimes(now, proof.markedState);
}

// Removes a proved duplicate for good from the folder handle its proof
// found it in, only while it is in the state its bytes were compared in:
// a file written since stays and is reported changed.
SourceResult removeProvedFile(const std::string& path, const DuplicateProof& proof, Progress& progress,
                              OperationReport& report)
{
    progress.setFolder(path);
    switch (removeChecked(proof.marked.folder.get(), proof.marked.name, proof.markedState, true,
                          &report.freedBytes)) {
    case Removal::Removed:
    case Removal::Gone:
        return SourceResult::Done;
    case Removal::Changed:
        report.changed.push_back(path);
        break;
    case Removal::Failed:
        break;
    }
    return SourceResult::Left;
}

// A path handed in with nothing known about it is deleted alone: a folder
// there may have gained files since the caller listed what it held.
DeleteOutcome deleteForGood(const std::string& path, const SourceIdentity& expected, Progress& progress,
                            OperationReport& report)
{
    if (expected.onlyEmptyFolders)
        return deleteEmptyFolders(path, &progress, expected);
    return expected.known() ? deletePermanently(path, &progress, expected, &report.freedBytes)
                            : deleteEntryAlone(path, &progress, &report.freedBytes);
}

}  // namespace

OperationReport FileOperations::deleteOwn()
{
    OperationReport report;
    if (!prompts_.confirmPermanentDelete(sources_.size(), sourceBytes()))
        return report;
    report.ran = true;
    Progress& progress = startProgress(text::DeleteCaption, "");
    // A listed folder steps once for each item it deletes.
    std::uint64_t steps = sources_.size();
    for (const auto& listed : listedFolders_)
        steps += listed.second->items.size();
    progress.setRange(0, steps);
    forEachSource(sources_, progress, report, notingChanged(sources_, identities_, report, [&](std::size_t i) {
        if (!keptCopyHolds(i, report))
            return SourceResult::Left;
        // Taken out, so that its handles close once it was used.
        if (const auto proof = folderProofs_.extract(i))
            return resultOf(deleteProvedFolder(*proof.mapped(), &progress, &report.freedBytes));
        if (const auto listed = listedFolders_.extract(i))
            return resultOf(deleteListedFolder(*listed.mapped(), &progress, &report.freedBytes));
        if (const auto proof = fileProofs_.extract(i))
            return removeProvedFile(sources_[i], *proof.mapped(), progress, report);
        return resultOf(deleteForGood(sources_[i], identities_[i], progress, report));
    }));
    return report;
}

OperationReport FileOperations::deleteToTrash()
{
    OperationReport report;
    if (!prompts_.confirmMoveToTrash(sources_.size(), sourceBytes()))
        return report;
    report.ran = true;
    Progress& progress = startProgress(text::DeleteCaption, text::TrashPhase);
    std::optional<OperationPrompts::NoTrash> always;  // "delete all" or "skip all"
    // What a move to the Trash ended in; none when there is no Trash to take it.
    const auto trashed = [&report](platform::TrashResult result,
                                   std::uint64_t bytes) -> std::optional<SourceResult> {
        switch (result) {
        case platform::TrashResult::Trashed:
            report.trashedBytes += bytes;
            return SourceResult::Done;
        case platform::TrashResult::Vanished:
            return SourceResult::Done;
        case platform::TrashResult::Failed:
            return SourceResult::Left;
        case platform::TrashResult::NoTrash:
            break;
        }
        return std::nullopt;
    };
    forEachSource(sources_, progress, report, notingChanged(sources_, identities_, report, [&](std::size_t i) {
        const std::string& path = sources_[i];
        if (!keptCopyHolds(i, report))
            return SourceResult::Left;
        // Taken out, so that its handles close once it was used; kept for a
        // delete for good when there is no Trash, which then proves it again.
        const std::shared_ptr<FolderProof> proof =
            folderProofs_.count(i) != 0 ? std::move(folderProofs_.extract(i).mapped()) : nullptr;
        const std::shared_ptr<FolderContents> listed =
            listedFolders_.count(i) != 0 ? std::move(listedFolders_.extract(i).mapped()) : nullptr;
        const std::shared_ptr<DuplicateProof> fileProof =
            fileProofs_.count(i) != 0 ? std::move(fileProofs_.extract(i).mapped()) : nullptr;
        if (fileProof) {
            // From the handle its proof found it by, while it is as compared.
            progress.setFolder(path);
            if (tree::isMountRootAt(fileProof->marked.folder.get(), fileProof->marked.name))
                return SourceResult::Left;  // a file mounted over a name is never trashed
            if (!stillAsProved(*fileProof)) {
                report.changed.push_back(path);
                return SourceResult::Left;
            }
            if (const auto done = trashed(platform::moveToTrashAt(fileProof->marked.folder.get(), fileProof->marked.name,
                                                                  path, fileProof->markedState),
                                          bytesFreedByRemoving(fileProof->markedState)))
                return *done;
        } else if (proof) {
            // A proved folder goes whole only while it still holds what was proved.
            progress.setFolder(path);
            if (!stillAsProved(*proof)) {
                report.changed.push_back(path);
                return SourceResult::Left;
            }
            if (const auto done = trashed(platform::moveToTrashAt(proof->parent.get(), proof->name, path, proof->st),
                                          provedBytes(*proof)))
                return *done;
        } else {
            // Checked here, then moved from the handle of the folder it was checked in.
            SourceEntry entry;
            switch (findSource(path, identities_[i], entry)) {
            case SourceState::Gone:
                return SourceResult::Done;  // went with a folder listed before it, or before we came
            case SourceState::Refused:
                return SourceResult::Left;
            case SourceState::Found:
                break;
            }
            if (tree::isMountRootAt(entry.folder.get(), entry.name))
                return SourceResult::Left;  // a whole file system is never trashed
            progress.setFolder(path);
            // The Trash takes a folder whole: only while it holds just what the question counted.
            std::uint64_t listedNow = 0;  // what it holds of that now
            if (listed && !stillAsListed(*listed, &listedNow)) {
                report.changed.push_back(path);
                return SourceResult::Left;
            }
            if (identities_[i].onlyEmptyFolders) {
                // Empty folders hold nothing to restore; one that gained a file keeps it where it is.
                return resultOf(deleteEmptyFolders(path, &progress, identities_[i]));
            }
            if (!identities_[i].known() && S_ISDIR(entry.st.st_mode)) {
                // An empty folder holds nothing to restore; the kernel keeps one that is not empty.
                return removedOrGone(removeChecked(entry.folder.get(), entry.name, entry.st, false,
                                                   &report.freedBytes))
                           ? SourceResult::Done
                           : SourceResult::Left;
            }
            const std::uint64_t bytes = listed ? listedNow
                                        : S_ISDIR(entry.st.st_mode) ? shownBytes_[i]
                                                                    : bytesFreedByRemoving(entry.st);
            if (const auto done = trashed(platform::moveToTrashAt(entry.folder.get(), entry.name, path, entry.st), bytes))
                return *done;
        }
        OperationPrompts::NoTrash answer = always ? *always : prompts_.askDeleteWithoutTrash(path);
        if (answer == OperationPrompts::NoTrash::DeleteAll)
            always = answer = OperationPrompts::NoTrash::Delete;
        else if (answer == OperationPrompts::NoTrash::SkipAll)
            always = answer = OperationPrompts::NoTrash::Skip;
        if (answer == OperationPrompts::NoTrash::Cancel)
            return SourceResult::Cancelled;
        if (answer == OperationPrompts::NoTrash::Skip || !keptCopyHolds(i, report))
            return SourceResult::Left;
        if (proof)
            return resultOf(deleteProvedFolder(*proof, &progress, &report.freedBytes));
        if (listed)
            return resultOf(deleteListedFolder(*listed, &progress, &report.freedBytes));
        if (const auto again = fileProofs_.extract(i))
            return removeProvedFile(path, *again.mapped(), progress, report);
        return resultOf(deleteForGood(path, identities_[i], progress, report));
    }));
    return report;
}

OperationReport FileOperations::transfer()
{
    OperationReport report;
    report.ran = true;
    const bool move = operation_ == FileOperation::Move;
    const auto kind = move ? OperationPrompts::Transfer::Move : OperationPrompts::Transfer::Copy;
    Progress& progress = startProgress(move ? text::MoveCaption : text::CopyCaption, "");
    ConflictResolver conflicts(prompts_);
    forEachSource(sources_, progress, report, notingChanged(sources_, identities_, report, [&](std::size_t i) {
        // A copy takes the file as it is now; a move, which takes it away,
        // only as the search saw it.
        if (!move)
            identities_[i].stateKnown = false;
        if (move && !keptCopyHolds(i, report))
            return SourceResult::Left;
        // A proved folder moves as transferPath finds it: what came since moves
        // with it. A proved file is found again only in the state it was proved in.
        folderProofs_.erase(i);
        fileProofs_.erase(i);
        switch (transferPath(sources_[i], destinations_.front(), kind, conflicts, &progress,
                             identities_[i], &report.freedBytes)) {
        case TransferOutcome::Done:
            return SourceResult::Done;
        case TransferOutcome::Cancelled:
            return SourceResult::Cancelled;
        default:
            return SourceResult::Left;
        }
    }));
    return report;
}

OperationReport FileOperations::deleteContentsOwn(const std::vector<FolderContents>& folders)
{
    OperationReport report;
    if (!prompts_.confirmPermanentDelete(sources_.size(), sourceBytes()))
        return report;
    report.ran = true;
    Progress& progress = startProgress(text::DeleteCaption, "");
    for (const FolderContents& contents : folders) {
        ContentsDeleted result;
        if (!report.cancelled)
            result = deleteFolderContentsOf(contents, &progress);
        report.cancelled = report.cancelled || result.cancelled;
        report.freedBytes += result.freedBytes;
        for (std::size_t i = 0; i < contents.items.size(); ++i) {
            if (contents.items[i].kept)
                continue;
            if (i < result.deleted.size() && result.deleted[i])
                ++report.done;
            else
                report.left.push_back(contents.items[i].path);
        }
    }
    progress.hide();
    return report;
}

}  // namespace dw
