#pragma once

#include "engine/operations/operation_prompts.h"
#include "engine/operations/source_check.h"
#include "engine/results/result_list.h"
#include "engine/settings/search_settings.h"

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace dw {

struct DuplicateProof;
struct FolderContents;
struct FolderProof;

// Text colours the operations give rows (0x00BBGGRR).
inline constexpr Colour kUnusableRowColour = 0x0000FF;   // pure red: takes no part
inline constexpr Colour kCompressedRowColour = 0xFF0000; // pure blue: just compressed

enum class FileOperation { Move = 1, Copy = 2, Delete = 3 };

// What an operation did with its paths.
struct OperationReport {
    bool ran = false;        // the user agreed and the work started
    bool cancelled = false;  // stopped by the user; later paths were not touched
    std::size_t done = 0;    // paths handled completely (a path already gone counts)
    // Paths kept whole or in part, and paths refused: not clean, reached
    // through a link, or no longer naming the row's file.
    std::vector<std::string> left;
    // Among `left`: marked duplicates left alone because no kept copy holds
    // their bytes now (changed since the search), or none is left at all.
    std::vector<std::string> changed;
    std::vector<std::string> noKeptCopy;
    // The bytes the removals gave back to their file systems, counted as each
    // entry went (bytesFreedByRemoving): a file keeps its space while another
    // hard link names it; a move within one file system gives back nothing.
    std::uint64_t freedBytes = 0;
    // What went into the Trash holds (a file: bytesFreedByRemoving; a folder:
    // its row's size on disk): it comes back when the Trash is emptied.
    std::uint64_t trashedBytes = 0;
};

// How the checked rows of a compression fared.
struct CompressTally {
    std::size_t compressed = 0;
    std::size_t alreadyCompressed = 0;
    std::size_t gone = 0;         // no longer there: passed over
    std::size_t unsupported = 0;  // a folder, or a file system that cannot compress
    std::size_t failed = 0;       // gone, changed, or a request the kernel refused
    std::size_t shared = 0;       // data shared with another file: compressing would end it
};

// The paths of one operation and the engine that deletes, copies and moves
// them; each results list owns one. Questions go through `prompts`; nothing
// here shows anything. Every list operation starts from an empty path list
// and leaves it empty, whether it ran, was refused or was cancelled; the
// collecting steps (collectCheckedRows, collectForDelete) fill it for the
// step that follows, and deleteCollected or clear() empties it again.
class FileOperations {
public:
    explicit FileOperations(OperationPrompts& prompts) : prompts_(prompts) {}

    void clear();
    // A source is acted on only while `path` (clean and absolute) still
    // names `expected`, found without following a link. A path with nothing
    // known about it is one entry of a list that names what a folder holds
    // before the folder: deleting it (for good or into the Trash) takes a
    // folder there only when it is empty, removed for good, so nothing the
    // caller never saw goes.
    void addSource(const std::string& path, const SourceIdentity& expected = {});
    void addDestination(const std::string& path);
    // Sets what runSystemOperation does; toRecycleBin matters for Delete only.
    void prepare(FileOperation operation, bool toRecycleBin);

    const std::vector<std::string>& sources() const { return sources_; }
    const std::vector<std::string>& destinations() const { return destinations_; }
    // The total size on disk of the sources as their rows (or listings) gave
    // it, as the lists' totals count it: what the confirmations name.
    std::uint64_t sourceBytes() const;
    // Each source's part of sourceBytes(), in the order of sources().
    const std::vector<std::uint64_t>& bytesBySource() const { return shownBytes_; }
    bool isPrepared() const { return prepared_; }

    // The system's way: Delete into the Trash (asking before a permanent delete
    // where a file system has none) or, without toRecycleBin, permanently;
    // Copy and Move into the one destination folder. Asks for confirmation
    // (delete) and about existing targets (copy, move) and shows progress.
    // Nothing runs unless prepared with sources (and one destination for
    // copy and move). Leaves the path lists as they are.
    OperationReport runSystemOperation();
    // The delete engine: with useSystem as runSystemOperation, otherwise the
    // own permanent delete after the count question. Clears the paths.
    OperationReport deletePaths(bool useSystem, bool toRecycleBin);

    // Puts the checked rows' paths into the sources, files before folders.
    // A file row outside the duplicates list is acted on only while its file
    // is as the search saw it (size, modification and change time): one
    // written since stays, in the report's `changed` (a session's row shown
    // as changed is taken as shown). A checked row of a duplicate group that also has unchecked rows is
    // proved again right before it is deleted, trashed or moved
    // (recheckDuplicate; a folder row: recheckIdenticalFolder, and then only
    // the entries proved go) and left alone, in the report's `changed` or
    // `noKeptCopy`, unless a kept copy still holds its bytes.
    // A row whose file is gone is passed over; a system folder or a file we
    // cannot delete (its folder is not writable and searchable for us, or
    // sticky and not ours) turns red and takes no part; so does a row whose
    // path is not clean, leads through a link or names another file now, and
    // the operation that follows reports it in `left`. Never writes to a
    // file. True when at least one path was taken.
    bool collectCheckedRows(ResultList& list);
    // Deletes the checked rows' files the way `settings` says (its Global
    // values are read now) and drops the rows whose files are gone. A folder
    // row's contents are listed before the question, which counts them, and
    // the delete takes exactly that list: what came in since stays, and so
    // does its folder (in `left`); the Trash, which takes a folder whole,
    // takes it only while it holds nothing but what was listed (else `changed`). In the
    // duplicates list, a group that would keep no copy (groupsWithoutKeptCopy)
    // asks first; its rows go without a kept copy only when the answer is yes.
    // In another list, `copies` (the duplicates list, when given) asks the
    // same when the checked rows, folders above its copies among them, would
    // take every copy of one of its groups.
    OperationReport deleteChecked(ResultList& list, const SearchSettings& settings,
                                  const ResultList* copies = nullptr);
    // deleteChecked in two steps, for a caller that asks its own question
    // between them. The first asks about groups that would keep no copy and
    // collects the checked rows, each folder row's contents listed now:
    // sources() and sourceBytes() then name what the delete will take and
    // nothing else. Deletes nothing. True when at least one path was taken.
    bool collectForDelete(ResultList& list, const ResultList* copies = nullptr);
    // The second takes exactly what collectForDelete took from `list` (the
    // same list, its rows unchanged since) as deleteChecked does and reports
    // it, the rows the collection refused in `left`. Clears the paths.
    OperationReport deleteCollected(ResultList& list, const SearchSettings& settings);
    // Deletes what lies inside the checked folder rows (or the selected row
    // when that finds nothing): exactly the entries listed and counted in the
    // question, each while it is still the entry listed. Entries of system
    // accounts other than ours stay, and so does every folder above one.
    // The folder rows stay; rows of files that went with the contents are
    // dropped.
    OperationReport deleteFolderContents(ResultList& list, std::optional<std::size_t> selectedRow,
                                         const SearchSettings& settings);
    // Copies or moves the checked rows' files into a folder the user chooses;
    // a move drops the rows whose files left.
    OperationReport copyChecked(ResultList& list);
    OperationReport moveChecked(ResultList& list);
    // Compresses the checked rows' files where their file system can (btrfs),
    // on the caller's thread: a compressed row turns blue and gets its new
    // size on disk. Files already compressed, folders and files on other file
    // systems are passed over. So are files whose data is shared with
    // another file (reflinks, snapshots): compressing rewrites the data and
    // would end the sharing, taking more space, not less. Returns how many
    // were compressed; `tally` (if given) gets how every checked row fared.
    std::size_t compressChecked(ResultList& list, Progress& progress, CompressTally* tally = nullptr);
    // Removes the rows (all, or the checked ones) whose path no longer names
    // anything (platform::entryGone: any length, a link on the way is no proof),
    // in one pass. Returns how many went.
    static std::size_t dropVanishedRows(ResultList& list, bool checkedOnly);

private:
    OperationReport deleteToTrash();
    OperationReport deleteOwn();
    OperationReport deleteContentsOwn(const std::vector<FolderContents>& folders);
    OperationReport transfer();
    OperationReport transferChecked(ResultList& list, OperationPrompts::Transfer kind);
    Progress& startProgress(const char* title, const char* phase);
    // False when source `index` is a marked duplicate whose kept copy no
    // longer holds its bytes (recorded in `report`): it must be left alone.
    // When it holds, the source is from then on taken only as it was proved
    // (a file row: through the handle of its proof, in fileProofs_; a folder
    // row: as its folder proof, in folderProofs_).
    bool keptCopyHolds(std::size_t index, OperationReport& report);
    // collectCheckedRows, where the rows of the groups in `goingWhole` go
    // without a kept copy (the user agreed); with `listFolders`, for a
    // delete, each folder row's contents are listed (listedFolders_).
    bool collectRows(ResultList& list, const std::set<std::uint32_t>& goingWhole, bool listFolders);

    OperationPrompts& prompts_;
    std::vector<std::string> sources_;
    std::vector<SourceIdentity> identities_;  // one for each source
    std::vector<std::uint64_t> shownBytes_;   // each source's size on disk as its row showed it
    std::vector<std::string> refused_;        // rows the collection refused
    // The duplicates list the sources came from, and for each source its row
    // there when that row must be proved again before it goes (else npos).
    const ResultList* copies_ = nullptr;
    std::vector<std::size_t> recheckRows_;
    // Marked identical-folder rows proved again, by source: the act takes
    // only what the proof saw.
    std::map<std::size_t, std::shared_ptr<FolderProof>> folderProofs_;
    // Folder rows listed for a delete, by source: the act takes exactly
    // what was listed, what the question counted.
    std::map<std::size_t, std::shared_ptr<FolderContents>> listedFolders_;
    // Marked duplicate files proved again, by source: the act takes each
    // through the folder handle its proof found it in, as it was compared.
    std::map<std::size_t, std::shared_ptr<DuplicateProof>> fileProofs_;
    std::vector<std::string> destinations_;
    FileOperation operation_ = FileOperation::Delete;
    bool toRecycleBin_ = false;
    bool prepared_ = false;
};

}  // namespace dw
