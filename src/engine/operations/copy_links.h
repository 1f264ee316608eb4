#pragma once

// Reclaiming the space of marked duplicates without losing a path: each
// marked copy is replaced by its group's kept copy (an unmarked row), either
// as another name of the kept file (a hard link) or as a file of its own
// whose data blocks are the kept file's (shared, copy-on-write). The path
// never goes missing: the new name is made under a private name in the same
// folder and exchanged with the copy's name, and only then does the copy's
// old entry go; any failure puts the old entry back.

#include "engine/results/result_list.h"
#include "engine/search/progress.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dw {

enum class LinkMethod { HardLink, SharedData };

enum class LinkOutcome {
    Linked,           // the path now links to the kept copy
    AlreadyLinked,    // the path already named the kept copy's file: nothing to do
    Gone,             // the marked file is gone: nothing to act on
    Changed,          // it or every kept copy changed since the search: left as it was
    NoKeptCopy,       // no unmarked row of the group names another existing file
    OtherFileSystem,  // every kept copy lies on another file system or mount
    LinkLimit,        // the kept file has as many names as its file system allows
    ReadOnly,         // the file system is mounted read-only
    Unsupported,      // the file system cannot do it (no hard links, no shared data)
    NotPermitted,     // we may not write the folder or the file
    DifferentAccess,  // a hard link only: another owner, group, mode, ACL or
                      // extended attribute; one file would give the copy's
                      // name the kept file's
    Failed,           // another error; nothing changed
};

struct LinkLeft {
    std::string path;
    LinkOutcome why = LinkOutcome::Failed;
};

struct LinkReport {
    bool cancelled = false;
    std::size_t linked = 0;          // paths replaced now
    std::size_t alreadyLinked = 0;   // paths that were one file with the kept copy before
    std::uint64_t freedBytes = 0;    // what left the disk: a last name, unshared data
    std::vector<LinkLeft> left;      // paths left exactly as they were, with why
};

// What an operation would take: the marked rows of groups that keep an
// unmarked row, and what replacing them would free now.
struct LinkPlan {
    std::vector<std::size_t> rows;
    // Marked rows of groups whose every row is marked: the operation never
    // touches them, there is nothing to link them to.
    std::vector<std::size_t> withoutKeptCopy;
    std::uint64_t bytesToFree = 0;
};

// Looks at the duplicates list's marked rows and their files (found without
// following links, opened read-only) and says what `method` would do and
// free: a hard link frees a copy whose last name goes, less data it shares
// with other files, and counts only copies some kept file on their device
// may become one with; shared data frees the data not yet shared. Never
// changes a file or the list.
LinkPlan planLinks(const ResultList& list, LinkMethod method);

// Why an operation cannot be offered for the list's marked rows now.
enum class LinkAvailability {
    Available,
    NothingToLink,  // no marked row of a group that keeps an unmarked row
    NoHardLinks,    // none of the marked files' file systems has hard links
    NoSharedData,   // none of them takes FIDEDUPERANGE requests
};

// Probes one marked file per file system (opened read-only, an empty
// request). Never changes anything.
LinkAvailability linkAvailability(const ResultList& list, LinkMethod method);

// Replaces each row of planLinks(list, method) by a link to a kept copy on
// its file system that is proved again right now (recheckDuplicate: still
// another file, still the same bytes). A hard link compares both files'
// bytes once more through the handles it acts on, after its new name is
// ready and before it takes the copy's place, and joins only files with the
// same owner, group, mode, ACLs and extended attributes (else
// DifferentAccess). Shared data is made with FIDEDUPERANGE only, so the
// kernel compares the bytes again under lock; it reaches across subvolumes
// of one btrfs, and each file keeps its own inode, owner and mode.
// The path is shown on `progress` after its proof and before the act;
// cancel is read after each path. Linked rows stay, marked as linked with
// their new identity and the space they still hold alone, and unchecked.
// The marked rows of groups with every row marked are left, as NoKeptCopy.
// Never follows a link, never deletes a path, never falls back to another
// kind of link; a path left is exactly as it was, with no private name.
LinkReport linkCopies(ResultList& list, LinkMethod method, Progress& progress);

// The question before the operation: what `method` means for the files,
// their number and the bytes it frees (engine/texts.h).
std::string linkQuestion(LinkMethod method, std::size_t count, std::uint64_t bytes);
// The report's first line: how many were linked and the bytes freed.
std::string linkDoneText(LinkMethod method, const LinkReport& report);
// Why a path was left, to be followed by the path.
const char* whyLeftText(LinkOutcome why);

}  // namespace dw
