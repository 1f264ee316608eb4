#pragma once

#include "engine/search/folder_walker.h"
#include "engine/search/progress.h"
#include "engine/space/space_tree.h"

#include <array>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace dw {

// What the space map leaves out of its totals.
struct SpaceOptions {
    // Folders shown with kSpaceExcluded and not counted (paths as the walk
    // names them; resolvedExclusions() gives them for names through links).
    std::vector<std::string> excluded;
    // Folders on another file system than their scope folder are shown with
    // kSpaceOtherFileSystem and not counted, as `du -x` leaves them out.
    bool oneFileSystem = true;
};

// Builds a SpaceTree from what a walk lists, as `du -x` counts: every
// folder's own size and its entries' (size on disk st_blocks*512 and
// apparent st_size), a file with several hard links once, by device and
// inode. Excluded folders, mounts and folders the walk met but could not
// list get a flagged node and nothing below. Each folder also learns which
// kind of file (SpaceFileKind, by name) takes most of its own files' space.
// In a search walk it lets the walk enter everything (the finders need it);
// with `prune` it tells the walker to leave flagged folders unread.
class SpaceMapper final : public WalkObserver {
public:
    explicit SpaceMapper(SpaceOptions options, bool prune = false);

    bool folderListed(const std::string& path, const struct stat& self) override;
    void entryListed(const std::string& folder, const std::string& name, const struct stat& st) override;

    // The finished map (totals summed up); the mapper is spent afterwards.
    SpaceTree finish();

private:
    struct Open {
        std::string path;      // ends with '/'
        std::uint32_t node;    // SpaceTree::kNone: a folder not counted
        std::uint64_t device;  // of its scope folder
        // Size on disk of its own files by SpaceFileKind: the folder's colour.
        std::array<std::uint64_t, kSpaceFileKindCount> kinds{};
    };
    // Leaves the open folder on top, giving its node its dominant kind.
    void close();
    // Drops the folders the walk has left, so that the top is `folder`;
    // false when `folder` is not an open folder.
    bool reach(const std::string& folder);

    // The folder entry met last, which the walk lists next if it enters it.
    std::uint32_t metFolder_ = SpaceTree::kNone;
    SpaceOptions options_;
    bool prune_;
    SpaceTree tree_;
    std::vector<Open> open_;
    // Files with more than one link already counted.
    struct InodeHash {
        std::size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& key) const
        {
            return std::hash<std::uint64_t>()(key.second * 0x9e3779b97f4a7c15ull ^ key.first);
        }
    };
    std::unordered_set<std::pair<std::uint64_t, std::uint64_t>, InodeHash> linked_;
};

// Maps each of `folders` (a root each; one nested in another already walked
// is not listed again) as mapFolder() does; the folders that could not be
// listed are added to `unreadable` when given.
SpaceTree mapFolders(const std::vector<std::string>& folders, const SpaceOptions& options,
                     Progress* progress, bool recurse, std::vector<std::string>* unreadable);

// Maps `folder` alone: runs the walker with only a SpaceMapper (no finder,
// no list of files), entering subfolders unless `recurse` is false. Never
// follows a link, never opens a file, never changes anything. Stops early
// at the progress's cancel (the map then holds what was walked).
SpaceTree mapFolder(const std::string& folder, const SpaceOptions& options, Progress* progress = nullptr,
                    bool recurse = true);

}  // namespace dw
