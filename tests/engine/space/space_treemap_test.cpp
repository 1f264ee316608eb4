/*
 * Checks the treemap of a folder tree. randomMap builds a seeded SpaceTree, and layoutSpaceTree
 * lays it out from node 0 into a bounds rectangle, returning one SpaceCell per laid-out node. The
 * tests match each cell to its parent's cell through tree.node(...).parent. They check nesting,
 * area in proportion to diskBytes, that siblings never overlap, one cell per sized folder, and
 * that nothing is divided below the smallest-side argument.
 */
#include "engine/space/space_treemap.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

using namespace dw;

namespace {

// A random map of `count` folders, each with a few files of its own.
SpaceTree randomMap(std::size_t count, unsigned seed)
{
    std::mt19937_64 random(seed);
    SpaceTree tree;
    tree.addFolder(SpaceTree::kNone, "/root/");
    tree.addOwn(0, 4096, 4096, 0, 0);
    for (std::uint32_t i = 1; i < count; ++i) {
        // random() % i always names a folder already added, so every parent index is below its
        // child's and the tree stays connected; at i = 5 the parent is one of 0 to 4.
        const auto parent = static_cast<std::uint32_t>(random() % i);
        const std::uint32_t node = tree.addFolder(parent, "f" + std::to_string(i));
        // One draw in three passes 0 here instead of a value below 100000000, so the tree also
        // holds folders with nothing of their own for the layout to skip.
        tree.addOwn(node, random() % 3 == 0 ? 0 : random() % 100000000, 0, 1, 0);
    }
    // Called once, after every folder and its own entry are added and before any diskBytes is read
    // or laid out.
    tree.finishTotals();
    return tree;
}

bool inside(const TreemapRect& inner, const TreemapRect& outer)
{
    // Nested rectangles are computed in floating point, so a child may stick out of its parent by
    // a rounding error.
    constexpr double eps = 1e-6;
    return inner.x >= outer.x - eps && inner.y >= outer.y - eps &&
           inner.x + inner.width <= outer.x + outer.width + eps &&
           inner.y + inner.height <= outer.y + outer.height + eps;
}

}  // namespace

// Each folder lies inside its parent's rectangle with an area that is its
// share of the parent's size; siblings never overlap.
TEST(SpaceTreemap, ChildrenInsideParentsInProportion)
{
    const SpaceTree tree = randomMap(400, 3);
    const TreemapRect bounds{0, 0, 1600, 1000};
    // A smallest side of 0.0 lets the layout divide every rectangle, however small.
    const std::vector<SpaceCell> cells = layoutSpaceTree(tree, 0, bounds, 0.0);
    std::map<std::uint32_t, TreemapRect> rects;
    for (const SpaceCell& cell : cells) {
        // Keying by node catches a node that comes out twice; looking up the parent next also
        // proves cells come parent before child.
        ASSERT_FALSE(rects.count(cell.node)) << "laid out twice";
        rects[cell.node] = cell.rect;
        if (cell.node == 0)
            continue;
        const std::uint32_t parent = tree.node(cell.node).parent;
        ASSERT_TRUE(rects.count(parent)) << "a child before its parent";
        const TreemapRect& outer = rects[parent];
        EXPECT_TRUE(inside(cell.rect, outer));
        // A child of 250 bytes under a parent of 1000 should cover a quarter of the parent's area,
        // give or take one square unit.
        const double share = static_cast<double>(tree.node(cell.node).diskBytes) /
                             static_cast<double>(tree.node(parent).diskBytes);
        EXPECT_NEAR(cell.rect.width * cell.rect.height, share * outer.width * outer.height, 1.0);
    }
    // Every folder with a size got a cell, laid out all the way down.
    std::size_t sized = 0;
    for (std::uint32_t i = 0; i < tree.size(); ++i)
        sized += tree.node(i).diskBytes > 0 ? 1 : 0;
    // Folders with diskBytes of 0 get no cell, so the count of cells equals the count of sized
    // folders.
    EXPECT_EQ(rects.size(), sized);
    for (const SpaceCell& a : cells)
        for (const SpaceCell& b : cells) {
            // Each unordered pair is checked once, and only siblings, since a child lies inside
            // its parent by design.
            if (a.node >= b.node || tree.node(a.node).parent != tree.node(b.node).parent)
                continue;
            // Rectangles that only share an edge, within 1e-6, count as apart.
            const bool apart = a.rect.x + a.rect.width <= b.rect.x + 1e-6 ||
                               b.rect.x + b.rect.width <= a.rect.x + 1e-6 ||
                               a.rect.y + a.rect.height <= b.rect.y + 1e-6 ||
                               b.rect.y + b.rect.height <= a.rect.y + 1e-6;
            EXPECT_TRUE(apart) << a.node << " and " << b.node;
        }
}

// Rectangles below the smallest side are not divided further.
TEST(SpaceTreemap, StopsBelowTheSmallestSide)
{
    const SpaceTree tree = randomMap(2000, 5);
    const std::vector<SpaceCell> all = layoutSpaceTree(tree, 0, {0, 0, 300, 200}, 0.0);
    // With 2000 folders in a 300 by 200 rectangle, a smallest side of 4.0 must prune some cells.
    const std::vector<SpaceCell> coarse = layoutSpaceTree(tree, 0, {0, 0, 300, 200}, 4.0);
    EXPECT_LT(coarse.size(), all.size());
    std::map<std::uint32_t, TreemapRect> rects;
    for (const SpaceCell& cell : coarse) {
        rects[cell.node] = cell.rect;
        if (cell.node != 0) {
            const TreemapRect& parent = rects.at(tree.node(cell.node).parent);
            // A child appears only if its parent's rectangle had both sides of at least 4.
            EXPECT_GE(std::min(parent.width, parent.height), 4.0);
        }
    }
}
