/*
 * Turns a walk's callbacks into a SpaceTree. folderListed() opens a folder and entryListed() adds
 * each entry to the open folder on top of a stack, which reach() trims whenever the walk moves to
 * a folder that is not the top. A folder entry first gets a node flagged not listed; if the walk
 * lists that folder next, metFolder_ lets folderListed() reuse that node rather than add a second
 * one. Uncounted folders stay on the stack with node kNone, so nothing below them counts. finish()
 * must come last.
 */
#include "engine/space/space_mapper.h"

#include "engine/search/scan_list.h"
#include "platform/file_status.h"

#include <algorithm>
#include <utility>

namespace dw {

SpaceMapper::SpaceMapper(SpaceOptions options, bool prune) : options_(std::move(options)), prune_(prune) {}

void SpaceMapper::close()
{
    // max_element returns the first of equal maxima, so a tie goes to the lower SpaceFileKind:
    // 4096 bytes each of Images and Video gives Images.
    const Open& top = open_.back();
    if (top.node != SpaceTree::kNone) {
        const auto most = std::max_element(top.kinds.begin(), top.kinds.end());
        // A folder with no counted bytes keeps the zero-initialized dominantKind, Other.
        if (*most != 0)
            tree_.setDominantKind(top.node, static_cast<SpaceFileKind>(most - top.kinds.begin()));
    }
    open_.pop_back();
}

bool SpaceMapper::reach(const std::string& folder)
{
    // If `folder` is not open at all, every open folder is closed and false comes back.
    while (!open_.empty() && open_.back().path != folder)
        close();
    return !open_.empty();
}

bool SpaceMapper::folderListed(const std::string& path, const struct stat& self)
{
    // Cleared on every call, so a met node can match only the very next listed folder.
    const std::uint32_t met = std::exchange(metFolder_, SpaceTree::kNone);
    // The parent is the path without its last name; a folder whose parent
    // is not open starts a new root (the next scope folder).
    const std::size_t cut = path.size() >= 2 ? path.rfind('/', path.size() - 2) : std::string::npos;
    // For "/a/b/c/" the search starts before the trailing '/', so cut is 4 and the parent looked
    // for is "/a/b/".
    const bool hasParent = cut != std::string::npos && reach(path.substr(0, cut + 1));
    // No open parent: everything still open is closed and the path becomes a root named by its
    // whole path, whose st_dev later folders are compared with.
    if (!hasParent) {
        while (!open_.empty())
            close();
        const std::uint32_t root = tree_.addFolder(SpaceTree::kNone, path);
        tree_.setIdentity(root, static_cast<std::uint64_t>(self.st_dev), static_cast<std::uint64_t>(self.st_ino));
        open_.push_back({path, root, static_cast<std::uint64_t>(self.st_dev)});
        // st_blocks is in 512-byte units: a root of 8 blocks adds 4096 bytes on disk, with no file
        // and no time.
        tree_.addOwn(root, static_cast<std::uint64_t>(self.st_blocks) * 512,
                     static_cast<std::uint64_t>(self.st_size), 0, 0);
        return true;
    }
    const Open& parent = open_.back();
    const std::uint64_t device = parent.device;
    // Below an uncounted folder the child is pushed uncounted too, so reach() still finds it and
    // its entries are dropped.
    if (parent.node == SpaceTree::kNone) {
        open_.push_back({path, SpaceTree::kNone, device});
        return !prune_;
    }
    // The name leaves out the trailing '/': for "/a/b/c/" it is one character from index 5, "c".
    const std::string_view name(path.data() + cut + 1, path.size() - cut - 2);
    std::uint32_t flags = 0;
    if (isInExcludedFolder(options_.excluded, std::string_view(path).substr(0, path.size() - 1)))
        flags |= kSpaceExcluded;
    // `device` is the scope root's, passed down the stack, so a mount anywhere below is caught.
    if (options_.oneFileSystem && static_cast<std::uint64_t>(self.st_dev) != device)
        flags |= kSpaceOtherFileSystem;
    // The walk lists a folder right after meeting it as an entry, if at all.
    const bool wasMet = met != SpaceTree::kNone && tree_.node(met).parent == parent.node && tree_.name(met) == name;
    // The parent and name check keeps a met entry of another folder from being taken for this one.
    const std::uint32_t node = wasMet ? met : tree_.addFolder(parent.node, name);
    // Overwriting the flags also clears kSpaceNotListed on a reused node.
    tree_.setFlags(node, flags);
    tree_.setIdentity(node, device, static_cast<std::uint64_t>(self.st_ino));
    // A flagged folder keeps its node, so it is shown, but is pushed as kNone so neither its own
    // size nor its entries count.
    if (flags != 0) {
        open_.push_back({path, SpaceTree::kNone, device});
        return !prune_;
    }
    open_.push_back({path, node, device});
    tree_.addOwn(node, static_cast<std::uint64_t>(self.st_blocks) * 512,
                 static_cast<std::uint64_t>(self.st_size), 0, 0);
    return true;
}

void SpaceMapper::entryListed(const std::string& folder, const std::string& name, const struct stat& st)
{
    // Any entry resets it, so only a folder listed right after its own entry reuses the node.
    metFolder_ = SpaceTree::kNone;
    // Entries of a folder that is not open, or not counted, are dropped.
    if (!reach(folder) || open_.back().node == SpaceTree::kNone)
        return;
    // A folder counts when it is listed itself; until then it is shown as not listed.
    if (S_ISDIR(st.st_mode)) {
        metFolder_ = tree_.addFolder(open_.back().node, name, kSpaceNotListed);
        tree_.setIdentity(metFolder_, open_.back().device, static_cast<std::uint64_t>(st.st_ino));
        return;
    }
    // A file with several links is counted at its first name only; the set remembers it by device
    // and inode until finish().
    if (st.st_nlink > 1 &&
        !linked_.emplace(static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)).second)
        return;  // another name of a file already counted
    Open& top = open_.back();
    const auto diskBytes = static_cast<std::uint64_t>(st.st_blocks) * 512;
    // The execute bits (owner, group, others) matter only for a regular file.
    const SpaceFileKind kind = spaceFileKindOf(name, S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0);
    // A file too small to take a block still counts by its length.
    top.kinds[static_cast<std::size_t>(kind)] += diskBytes != 0 ? diskBytes : static_cast<std::uint64_t>(st.st_size);
    tree_.addOwn(top.node, diskBytes, static_cast<std::uint64_t>(st.st_size), 1, platform::toNanoseconds(st.st_mtim));
}

SpaceTree SpaceMapper::finish()
{
    // Closing first gives every open folder its dominant kind before the totals are summed.
    while (!open_.empty())
        close();
    linked_.clear();
    tree_.finishTotals();
    // The tree is moved out, which is why the mapper is spent afterwards.
    return std::move(tree_);
}

SpaceTree mapFolders(const std::vector<std::string>& folders, const SpaceOptions& options, Progress* progress,
                     bool recurse, std::vector<std::string>* unreadable)
{
    SpaceMapper mapper(options, true);
    FolderWalker walker(progress);
    WalkOptions walkOptions;
    walkOptions.recurse = recurse;
    walkOptions.highSecurity = false;
    walkOptions.observer = &mapper;
    walkOptions.observerOnly = true;
    ScanList unused;  // stays empty: nothing is recorded
    for (const std::string& folder : folders) {
        walker.walk(folder, unused, walkOptions);
        // Checked after each walk, so `unreadable` follows the order of `folders`.
        if (!walker.topFolderReadable() && unreadable)
            unreadable->push_back(folder);
    }
    return mapper.finish();
}

SpaceTree mapFolder(const std::string& folder, const SpaceOptions& options, Progress* progress, bool recurse)
{
    return mapFolders({folder}, options, progress, recurse, nullptr);
}

}  // namespace dw
