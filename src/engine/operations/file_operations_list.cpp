#include "engine/operations/file_operations.h"

#include "engine/operations/listed_folder.h"
#include "engine/operations/own_delete.h"
#include "engine/results/marking.h"
#include "engine/texts.h"
#include "platform/compression.h"
#include "platform/extent_sharing.h"
#include "platform/file_status.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <unordered_set>
#include <utility>

namespace dw {

namespace {

// Whether we may remove the entry found as `entry`: its folder must be
// writable and searchable for us, and if sticky, the file or the folder
// must be ours. Asks the kernel about the open folder only.
bool canRemove(const SourceEntry& entry)
{
    if (::faccessat(entry.folder.get(), ".", W_OK | X_OK, AT_EACCESS) != 0)
        return false;
    struct stat folder {};
    if (::fstat(entry.folder.get(), &folder) != 0)
        return false;
    const uid_t me = ::geteuid();
    if ((folder.st_mode & S_ISVTX) && me != 0 && me != entry.st.st_uid && me != folder.st_uid)
        return false;
    return true;
}

// Appends `refused` to the report's paths left: refused before anything ran.
OperationReport withRefused(OperationReport report, std::vector<std::string> refused)
{
    report.left.insert(report.left.begin(), refused.begin(), refused.end());
    return report;
}

// Drops the rows whose file is gone among the checked rows and the rows lying
// inside `folders` (their files may have gone with a folder without being checked).
std::size_t dropGoneRows(ResultList& list, const std::vector<std::string>& folders)
{
    std::unordered_set<std::string> tops;
    for (const std::string& folder : folders)
        tops.insert(withoutTrailingSlash(folder));
    auto inside = [&](const std::string& path) {
        if (tops.empty())
            return false;
        for (auto slash = path.find('/', 1); slash != std::string::npos;
             slash = path.find('/', slash + 1))
            if (tops.count(path.substr(0, slash)))
                return true;
        return false;
    };
    return list.removeRows([&](const ResultRow& row) {
        return (row.checked || inside(row.path)) && platform::entryGone(row.path);
    });
}

// The files of several names among `identities` (taken as the search saw
// them): removing one of their names moves the change time of the others.
std::set<std::pair<std::uint64_t, std::uint64_t>> filesOfSeveralNames(const std::vector<SourceIdentity>& identities)
{
    std::set<std::pair<std::uint64_t, std::uint64_t>> files;
    for (const SourceIdentity& identity : identities)
        if (identity.stateKnown && !identity.changeTimeCounts)
            files.emplace(identity.device, identity.inode);
    return files;
}

// After our own removal of names of `files`, their other names' rows take
// the change time that removal gave them, so that a later act does not take
// them for files written since the search; only while the size and the
// modification time are still the row's.
void followRemovedNames(ResultList& list, const std::set<std::pair<std::uint64_t, std::uint64_t>>& files)
{
    if (files.empty())
        return;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const ResultRow& row = list.row(i);
        struct stat st {};
        if (row.isFolder() || !files.count({row.device, row.inode}) || platform::statNoFollow(row.path, st) != 0)
            continue;
        if (st.st_dev == row.device && st.st_ino == row.inode && static_cast<std::uint64_t>(st.st_size) == row.size &&
            platform::toNanoseconds(st.st_mtim) == row.modifyNs)
            list.setChangeTime(i, platform::toNanoseconds(st.st_ctim));
    }
}

// A cancel reports every source it did not reach as left. Among a folder's
// contents, whose folders come before what they hold, that names items that
// had already gone into the Trash inside a folder moved there whole: they
// went with it and count as done.
void countWhatWentWithItsFolder(OperationReport& report, const std::vector<std::string>& sources)
{
    const std::unordered_set<std::string> taken(sources.begin(), sources.end());
    const std::unordered_set<std::string> left(report.left.begin(), report.left.end());
    auto wentWithAFolder = [&](const std::string& path) {
        for (auto slash = path.rfind('/'); slash != std::string::npos && slash > 0;
             slash = path.rfind('/', slash - 1)) {
            const std::string folder = path.substr(0, slash);
            if (taken.count(folder) && !left.count(folder))
                return true;
        }
        return false;
    };
    const std::size_t before = report.left.size();
    std::erase_if(report.left, wentWithAFolder);
    report.done += before - report.left.size();
}

std::vector<std::string> folderSources(const std::vector<std::string>& sources)
{
    std::vector<std::string> folders;
    for (const std::string& path : sources) {
        struct stat st {};
        if (platform::statNoFollow(path, st) == 0 && S_ISDIR(st.st_mode))
            folders.push_back(path);
    }
    return folders;
}

// Whether some of the found regular file's data is shared with another file.
bool dataShared(const SourceEntry& entry)
{
    if (!S_ISREG(entry.st.st_mode))
        return false;
    platform::UniqueFd fd(::openat(entry.folder.get(), entry.name.c_str(),
                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st {};
    return fd.valid() && ::fstat(fd.get(), &st) == 0 && st.st_ino == entry.st.st_ino &&
           platform::sharedDataBytes(fd.get()) > 0;
}

std::uint64_t roundToBlocks(std::uint64_t bytes, std::uint64_t blockSize)
{
    if (blockSize == 0)
        return bytes;
    if (bytes <= blockSize)
        return blockSize;
    return (bytes + blockSize - 1) / blockSize * blockSize;
}

// Counts a file that was not compressed under its reason.
void countLeftUncompressed(platform::CompressStatus status, CompressTally& tally)
{
    switch (status) {
    case platform::CompressStatus::Compressed:
        break;
    case platform::CompressStatus::AlreadyCompressed:
        ++tally.alreadyCompressed;
        break;
    case platform::CompressStatus::Unsupported:
        ++tally.unsupported;
        break;
    case platform::CompressStatus::Failed:
        ++tally.failed;
        break;
    }
}

}  // namespace

bool FileOperations::collectCheckedRows(ResultList& list) { return collectRows(list, {}, false); }

bool FileOperations::collectRows(ResultList& list, const std::set<std::uint32_t>& goingWhole, bool listFolders)
{
    clear();
    // A duplicate goes only while a kept copy of its group holds its bytes;
    // a group the user lets go whole has none to prove.
    std::unordered_set<std::uint32_t> keeping;
    if (list.kind() == ResultKind::Duplicates) {
        copies_ = &list;
        for (const ResultRow& row : list.rows())
            if (!row.checked && row.group != 0 && !goingWhole.count(row.group))
                keeping.insert(row.group);
    }
    auto take = [&](std::size_t i, const struct stat& found) {
        const ResultRow& row = list.row(i);
        SourceIdentity identity = SourceIdentity::of(row);
        // A file goes only as the search saw it (a duplicate: as proved again
        // when it acts); a session's row shown as changed is taken as shown.
        // (A row made without the file's times has none to compare.)
        if (!row.isFolder() && list.kind() != ResultKind::Duplicates && !row.changed && row.changeNs != 0)
            identity = SourceIdentity::unchangedSince(row, found);
        // The size list shows a folder only when it was empty.
        identity.onlyEmptyFolders = list.kind() == ResultKind::BySize && row.isFolder();
        addSource(row.path, identity);
        shownBytes_.back() = row.sizeOnDisk;
        if (keeping.count(row.group))
            recheckRows_.back() = i;
    };
    std::vector<std::pair<std::size_t, struct stat>> folders;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const ResultRow& row = list.row(i);
        if (!row.checked)
            continue;
        SourceEntry entry;
        SourceState state = findSource(row.path, SourceIdentity::of(row), entry);
        if (state == SourceState::Gone)
            continue;
        if (state == SourceState::Refused) {
            list.setTextColour(i, kUnusableRowColour);
            refused_.push_back(row.path);
            continue;
        }
        if (S_ISDIR(entry.st.st_mode)) {
            if (platform::statusFrom(entry.st, row.path).attributes & attr::System)
                list.setTextColour(i, kUnusableRowColour);
            else
                folders.emplace_back(i, entry.st);
            continue;
        }
        if (!canRemove(entry)) {
            list.setTextColour(i, kUnusableRowColour);
            continue;
        }
        take(i, entry.st);
    }
    for (const auto& [i, found] : folders) {
        const ResultRow& row = list.row(i);
        // Listed now, before the question, which counts what the delete will
        // take; not an empty folder of the size list (only empty folders go)
        // nor a duplicate proved again as it acts.
        if (!listFolders || list.kind() == ResultKind::BySize || keeping.count(row.group)) {
            take(i, found);
            continue;
        }
        auto contents = std::make_shared<FolderContents>();
        if (!listFolderContents(row.path, SourceIdentity::of(row), *contents)) {
            SourceEntry again;
            if (findSource(row.path, SourceIdentity::of(row), again) != SourceState::Gone) {
                list.setTextColour(i, kUnusableRowColour);  // unreadable, or another folder now
                refused_.push_back(row.path);
            }
            continue;
        }
        take(i, found);
        shownBytes_.back() = listedBytes(*contents);
        listedFolders_[sources_.size() - 1] = std::move(contents);
    }
    return !sources_.empty();
}

OperationReport FileOperations::deleteChecked(ResultList& list, const SearchSettings& settings,
                                             const ResultList* copies)
{
    collectForDelete(list, copies);
    return deleteCollected(list, settings);
}

bool FileOperations::collectForDelete(ResultList& list, const ResultList* copies)
{
    clear();
    std::set<std::uint32_t> whole;
    if (list.kind() == ResultKind::Duplicates)
        whole = groupsWithoutKeptCopy(list, {&list});
    else if (copies && copies != &list && list.checkedCount() != 0)
        whole = groupsWithoutKeptCopy(*copies, {&list});
    if (!whole.empty() && !prompts_.confirmDeleteAllCopies())
        return false;
    if (list.kind() != ResultKind::Duplicates)
        whole.clear();  // group numbers of another list
    return collectRows(list, whole, true);
}

OperationReport FileOperations::deleteCollected(ResultList& list, const SearchSettings& settings)
{
    std::vector<std::string> refused = std::exchange(refused_, {});
    if (sources_.empty()) {
        clear();
        return withRefused({}, std::move(refused));
    }
    const std::vector<std::string> folders = folderSources(sources_);
    const auto severalNames = filesOfSeveralNames(identities_);
    OperationReport report =
        deletePaths(settings.useSystemDiskOperations, settings.removeToRecycleBin);
    dropGoneRows(list, folders);
    followRemovedNames(list, severalNames);
    return withRefused(std::move(report), std::move(refused));
}

OperationReport FileOperations::deleteFolderContents(ResultList& list,
                                                     std::optional<std::size_t> selectedRow,
                                                     const SearchSettings& settings)
{
    clear();
    std::vector<FolderContents> listed;
    std::vector<std::string> refused;
    auto listRow = [&](std::size_t index) {
        const ResultRow& row = list.row(index);
        FolderContents contents;
        if (!listFolderContents(row.path, SourceIdentity::of(row), contents)) {
            SourceEntry entry;
            if (findSource(row.path, SourceIdentity::of(row), entry) == SourceState::Refused &&
                std::find(refused.begin(), refused.end(), row.path) == refused.end())
                refused.push_back(row.path);
            return;
        }
        if (!contents.items.empty())
            listed.push_back(std::move(contents));
    };
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list.row(i).checked && list.row(i).isFolder())
            listRow(i);
    if (listed.empty() && selectedRow && *selectedRow < list.size() &&
        list.row(*selectedRow).isFolder())
        listRow(*selectedRow);
    for (const FolderContents& contents : listed)
        for (const auto& item : contents.items)
            if (!item.kept) {
                addSource(item.path, SourceIdentity::of(item.st));
                shownBytes_.back() = S_ISDIR(item.st.st_mode) ? 0 : static_cast<std::uint64_t>(item.st.st_blocks) * 512u;
            }
    OperationReport report;
    if (!sources_.empty()) {
        const bool trash = settings.useSystemDiskOperations && settings.removeToRecycleBin;
        if (trash) {
            const std::vector<std::string> items = sources_;
            report = deletePaths(true, true);
            if (report.cancelled)
                countWhatWentWithItsFolder(report, items);
        } else {
            report = deleteContentsOwn(listed);
        }
    }
    clear();
    // The folder rows themselves still exist and stay.
    std::vector<std::string> folders;
    for (const FolderContents& contents : listed)
        folders.push_back(contents.folder);
    dropGoneRows(list, folders);
    return withRefused(std::move(report), std::move(refused));
}

OperationReport FileOperations::transferChecked(ResultList& list, OperationPrompts::Transfer kind)
{
    if (!collectCheckedRows(list))
        return withRefused({}, std::move(refused_));
    std::vector<std::string> refused = std::move(refused_);
    std::optional<std::string> folder = prompts_.chooseFolder(kind);
    if (!folder || folder->empty()) {
        clear();
        return withRefused({}, std::move(refused));
    }
    addDestination(*folder);
    const bool move = kind == OperationPrompts::Transfer::Move;
    prepare(move ? FileOperation::Move : FileOperation::Copy, false);
    const std::vector<std::string> folders =
        move ? folderSources(sources_) : std::vector<std::string>{};
    const auto severalNames = filesOfSeveralNames(identities_);
    OperationReport report = runSystemOperation();
    clear();
    if (move) {
        dropGoneRows(list, folders);
        followRemovedNames(list, severalNames);
    }
    return withRefused(std::move(report), std::move(refused));
}

OperationReport FileOperations::copyChecked(ResultList& list)
{
    return transferChecked(list, OperationPrompts::Transfer::Copy);
}

OperationReport FileOperations::moveChecked(ResultList& list)
{
    return transferChecked(list, OperationPrompts::Transfer::Move);
}

std::size_t FileOperations::compressChecked(ResultList& list, Progress& progress, CompressTally* tally)
{
    CompressTally counted;
    // The collection is a gate that also marks unusable rows red; the work
    // below walks the checked rows themselves.
    const bool any = collectCheckedRows(list);
    clear();
    if (!any) {
        for (const ResultRow& row : list.rows())
            if (row.checked)
                ++(platform::entryGone(row.path) ? counted.gone : counted.failed);
        if (tally)
            *tally = counted;
        return 0;
    }
    progress.cancel.store(false, std::memory_order_relaxed);
    progress.setTitle(text::CompressCaption);
    progress.setPhase(text::CompressFile);
    progress.setRange(0, list.checkedCount());
    progress.show();
    std::size_t compressed = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!list.row(i).checked)
            continue;
        progress.setFolder(list.row(i).path);
        SourceEntry entry;
        platform::CompressResult result;
        const SourceIdentity expected = SourceIdentity::of(list.row(i));
        const SourceState state = findSource(list.row(i).path, expected, entry);
        const bool shared = state == SourceState::Found && dataShared(entry);
        if (state == SourceState::Found && !shared)
            result = platform::compressFileAt(entry.folder.get(), entry.name, entry.st);
        if (state == SourceState::Gone) {
            ++counted.gone;
        } else if (shared) {
            ++counted.shared;
        } else if (result.status == platform::CompressStatus::Compressed) {
            list.setTextColour(i, kCompressedRowColour);
            list.setSizeOnDisk(i, roundToBlocks(result.allocated, result.blockSize));
            ++compressed;
        } else {
            countLeftUncompressed(result.status, counted);
        }
        progress.step();
        if (progress.cancelled())
            break;
    }
    progress.hide();
    counted.compressed = compressed;
    if (tally)
        *tally = counted;
    return compressed;
}

std::size_t FileOperations::dropVanishedRows(ResultList& list, bool checkedOnly)
{
    return list.removeRows([checkedOnly](const ResultRow& row) {
        return (!checkedOnly || row.checked) && platform::entryGone(row.path);
    });
}

}  // namespace dw
