/*
 * Lays out a nested treemap breadth first: `cells` is both the result and the queue, each cell's
 * children appended after it one level deeper. For each folder large enough, squarifiedLayout()
 * gets its children's disk sizes plus one extra size for the folder's own files, so that share
 * stays empty.
 */
#include "engine/space/space_treemap.h"

namespace dw {

std::vector<SpaceCell> layoutSpaceTree(const SpaceTree& tree, std::uint32_t top, TreemapRect bounds,
                                       double minSide)
{
    std::vector<SpaceCell> cells{{top, bounds, 0}};
    // Cells are laid out in order; each one's children are appended after it.
    std::vector<std::uint32_t> children;
    std::vector<std::uint64_t> sizes;
    for (std::size_t at = 0; at < cells.size(); ++at) {
        // Copied, because push_back below may reallocate `cells`.
        const SpaceCell cell = cells[at];
        if (cell.rect.width < minSide || cell.rect.height < minSide)
            continue;
        children.clear();
        sizes.clear();
        std::uint64_t childBytes = 0;
        for (std::uint32_t child = tree.node(cell.node).firstChild; child != SpaceTree::kNone;
             child = tree.node(child).nextSibling) {
            children.push_back(child);
            sizes.push_back(tree.node(child).diskBytes);
            childBytes += tree.node(child).diskBytes;
        }
        // A folder with no children, or only empty ones, gets no inner cells.
        if (childBytes == 0)
            continue;
        // The folder's own files: a share of its rectangle no child takes.
        const std::uint64_t total = tree.node(cell.node).diskBytes;
        // A folder of 100 bytes with children of 60 and 30 adds 10 as the last size; if the
        // children exceed the total it adds 0.
        sizes.push_back(total > childBytes ? total - childBytes : 0);
        // The extra last index and zero-size children, which get empty rectangles, add no cell.
        for (const TreemapCell& laid : squarifiedLayout(sizes, cell.rect))
            if (laid.index < children.size() && sizes[laid.index] > 0)
                cells.push_back({children[laid.index], laid.rect, cell.depth + 1});
    }
    return cells;
}

}  // namespace dw
