#pragma once

#include "engine/space/space_tree.h"
#include "engine/space/treemap_layout.h"

#include <cstdint>
#include <vector>

namespace dw {

// One folder of a nested treemap.
struct SpaceCell {
    std::uint32_t node;
    TreemapRect rect;
    unsigned depth;  // below the folder laid out (which is 0)
};

// Lays out the folder `top` of `tree` in `bounds` and, inside each folder's
// rectangle, its children by size on disk (squarified, biggest first); the
// part of a folder's size that its own files take stays empty in its
// rectangle. Folders whose rectangle is narrower than `minSide` in either
// direction are not laid out inside. Parents come before their children.
std::vector<SpaceCell> layoutSpaceTree(const SpaceTree& tree, std::uint32_t top, TreemapRect bounds,
                                       double minSide = 1.0);

}  // namespace dw
