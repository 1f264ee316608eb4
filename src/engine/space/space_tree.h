#pragma once

#include "engine/space/space_file_kind.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dw {

// What a folder of the space map is, besides its sizes.
enum SpaceFlag : std::uint32_t {
    kSpaceOtherFileSystem = 1u << 0,  // a mount inside the scope: shown, not entered, not counted
    kSpaceExcluded = 1u << 1,         // an excluded folder: shown, not entered, not counted
    // Met but never listed: unreadable, a pseudo file system, listed
    // elsewhere already (a bind mount), or below the walk's depth.
    kSpaceNotListed = 1u << 2,
    // Taken out of the map by detach() (deleted or moved to the Trash).
    kSpaceDetached = 1u << 3,
};

// One folder of the map in 56 bytes, so that a tree of a million folders
// stays well under 64 MB: links are indices into the tree's node vector and
// the name is an offset into one shared string arena. Once the tree is
// finished the sizes, counts and time cover the folder and all below it.
struct SpaceNode {
    std::uint32_t parent;
    std::uint32_t firstChild;
    std::uint32_t nextSibling;
    std::uint16_t flags;            // SpaceFlag bits
    std::uint8_t dominantKind;      // SpaceFileKind taking most of its own files' space
    std::uint32_t nameOffset;       // NUL-terminated in the arena; a root's is its whole path
    std::uint32_t files;            // entries that are not folders, each inode once
    std::uint64_t diskBytes;        // st_blocks * 512, each inode once
    std::uint64_t apparentBytes;    // st_size, each inode once
    std::int64_t newestModifyNs;    // newest modification time of a file below; 0 when none
    // The folder's own inode (0: unknown), so that an action takes only the
    // folder the map showed, never another one put at its path since.
    std::uint64_t inode;
};
static_assert(sizeof(SpaceNode) <= 64, "a folder of the space map must stay compact");

// The folders of one or more scope folders with their totals, as the walk
// found them. Nodes are stored in the order they were met: a folder always
// comes after its parent.
class SpaceTree {
public:
    static constexpr std::uint32_t kNone = 0xffffffffu;

    // Adds a folder below `parent` (kNone: a new root, `name` its whole
    // path ending with '/') and returns its index; sizes start at zero.
    std::uint32_t addFolder(std::uint32_t parent, std::string_view name, std::uint32_t flags = 0);
    // Records which folder a node is: its inode, and for a root its device
    // (the counted folders below a root all share it).
    void setIdentity(std::uint32_t index, std::uint64_t device, std::uint64_t inode);
    // The device of the folder's root (0 when never recorded).
    std::uint64_t device(std::uint32_t index) const;
    // Sets the flags of a folder added before.
    void setFlags(std::uint32_t index, std::uint32_t flags) { nodes_[index].flags = static_cast<std::uint16_t>(flags); }
    // Sets which SpaceFileKind takes most of the space of the folder's own files.
    void setDominantKind(std::uint32_t index, SpaceFileKind kind) { nodes_[index].dominantKind = static_cast<std::uint8_t>(kind); }
    // Adds a folder's own entries to its node (not yet to its ancestors).
    void addOwn(std::uint32_t index, std::uint64_t diskBytes, std::uint64_t apparentBytes,
                std::uint64_t files, std::int64_t modifyNs);
    // Adds every folder's values to its ancestors'; call once, after the walk.
    void finishTotals();

    std::size_t size() const { return nodes_.size(); }
    const SpaceNode& node(std::uint32_t index) const { return nodes_[index]; }
    const std::vector<std::uint32_t>& roots() const { return roots_; }
    std::string_view name(std::uint32_t index) const;
    // The folder's full path, ending with '/'.
    std::string path(std::uint32_t index) const;
    // Depth below its root (a root is 0).
    unsigned depth(std::uint32_t index) const;
    // The folder's children, biggest on disk first, ties in byte order of names.
    std::vector<std::uint32_t> childrenBySize(std::uint32_t index) const;
    // Takes the folder `index` and everything below it out of the map after
    // it was deleted: its sizes and count leave every ancestor's, it leaves
    // its parent's children (or the roots) and is flagged kSpaceDetached.
    // Indexes stay valid; the ancestors' newest time is kept (no longer
    // known exactly). False when it was detached already. Touches no file.
    bool detach(std::uint32_t index);
    // Bytes the tree holds (nodes, names and roots), by capacity.
    std::size_t memoryBytes() const;

private:
    std::vector<SpaceNode> nodes_;
    std::vector<std::uint32_t> roots_;
    std::vector<std::pair<std::uint32_t, std::uint64_t>> rootDevices_;  // by root, kept after a detach
    std::string arena_;
};

}  // namespace dw
