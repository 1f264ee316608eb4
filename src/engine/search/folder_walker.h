#pragma once

#include "engine/search/file_entry.h"
#include "engine/search/early_fingerprints.h"
#include "engine/search/progress.h"
#include "engine/search/scan_list.h"
#include "engine/settings/protected_files.h"

#include <sys/stat.h>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dw {

// Told of what the search walk lists, on the walk's thread (the space map
// gathers its folder totals through it, without a second pass over the disk).
class WalkObserver {
public:
    virtual ~WalkObserver() = default;
    // A folder is about to be read: its path (ending with '/') and its own
    // status. False leaves its entries unread (the folder is not entered).
    virtual bool folderListed(const std::string& path, const struct stat& self) = 0;
    // An entry of `folder` whose name does not begin with a dot; `st` is
    // complete for files and links, only st_mode is sure for a folder.
    virtual void entryListed(const std::string& folder, const std::string& name, const struct stat& st) = 0;
};

// How the search walk records what it meets.
struct WalkOptions {
    bool includeFolders = false;  // folders become entries (the mask search needs them)
    bool recurse = true;          // enter subfolders
    bool highSecurity = true;     // leave out files whose deletion could harm the system
    bool includeHidden = false;   // also files and folders whose name begins with a dot
    // Told of every file the walk appends (not folders), on the walk's thread.
    EarlyFingerprinter* fingerprinter = nullptr;
    // Told of every folder and entry the walk lists; with `observerOnly`
    // nothing is appended to the list (a space map without a search).
    WalkObserver* observer = nullptr;
    bool observerOnly = false;
};

// Walks folders without ever following a symbolic link, opening a FIFO,
// socket or device, entering a pseudo file system (/proc, /sys, /dev, ...)
// or listing one folder twice during the walker's life (nested scope folders,
// bind mounts, loops). Folders that cannot be listed and entries that vanish
// are passed over and counted in skipped(). Folders are opened through their
// parent's handle, so neither depth nor path length limits the walk, and
// reading a folder leaves its access time as it was.
class FolderWalker {
public:
    explicit FolderWalker(Progress* progress = nullptr) : progress_(progress) {}

    // The search walk: appends to `list` every file below `folder` (ending
    // with '/'), leaving out names that begin with a dot and what lies in
    // such folders unless includeHidden is set, each folder's entries
    // in byte order of their names (the same order on every file system),
    // each folder before its contents when includeFolders is set. Returns
    // how many it appended.
    // `folder` is resolved once to its real path (links, "." and ".." above
    // and at it), so entries carry paths reachable without following a link.
    // Shows each folder as the progress's second line and stops at a cancel.
    std::uint64_t walk(const std::string& folder, ScanList& list, const WalkOptions& options);

    // Appends to `paths` (when given) the full path of every entry below
    // `folder` whose name matches the wildcard `pattern` (dot names included;
    // folders only with includeFolders; subfolders are entered only when
    // their name matches too). Returns how many it found.
    std::uint64_t collectPaths(const std::string& folder, const std::string& pattern,
                               std::vector<std::string>* paths, bool includeFolders,
                               bool recurse);

    // Folders that could not be listed and entries that vanished or could not be read.
    std::uint64_t skipped() const { return skipped_; }
    // Files the high security level left out of walk().
    std::uint64_t protectedLeftOut() const { return protectedLeftOut_; }
    // False when the last walk()/collectPaths() could not list its top folder.
    bool topFolderReadable() const { return topReadable_; }

private:
    struct Item;
    struct Frame;
    // Reads the entries of the folder open in `frame`; false (and no
    // entries) for a folder already listed or on a pseudo file system.
    bool listFolder(Frame& frame, bool noAtime);
    // The handle of the top frame's folder, reopened by name from the
    // nearest open ancestor when it was closed; -1 when that fails.
    int folderFd(std::vector<Frame>& frames);
    // Lists the folder at `openPath` (canonical; "" when it cannot be
    // resolved) and everything below it depth first, each folder's entries
    // in byte order of their names, naming them under `folder`;
    // visit(frame, item) tells whether a folder item is to be entered.
    template <typename Visit>
    void traverse(const std::string& folder, const std::string& openPath, bool showFolders,
                  Visit&& visit);

    Progress* progress_;
    std::set<std::pair<std::uint64_t, std::uint64_t>> visited_;
    // Whether folder items need their status (they become entries).
    bool statFolders_ = false;
    WalkObserver* observer_ = nullptr;
    // Where folder listings are read to.
    std::vector<char> listing_ = std::vector<char>(32768);
    std::uint64_t skipped_ = 0;
    std::uint64_t protectedLeftOut_ = 0;
    bool topReadable_ = true;
};

// Sum of the sizes of all regular files below `folder` (links not followed).
std::uint64_t folderSize(const std::string& folder);

// True when `path` lies in one of `folders` or below it. A folder matches
// itself and what is under it, never a sibling whose name merely starts the
// same way; "/" excludes nothing, as a drive root never did.
bool isInExcludedFolder(const std::vector<std::string>& folders, std::string_view path);

// The exclusion folders as the walk sees the scope: each text as given and,
// when it names an existing folder through a link, "." or "..", also the
// folder it resolves to (with '/'), as the scope's own folders are resolved.
// Rows carry resolved paths, so an exclusion named through a link matches.
std::vector<std::string> resolvedExclusions(const std::vector<std::string>& folders);

// Wildcard match of a whole name ('*' any run, '?' one character), ignoring
// letter case; a name without a dot is matched as if it ended with one.
bool matchesMask(std::string_view name, std::string_view mask);

}  // namespace dw
