/*
 * Tests squarifiedLayout, which turns a list of sizes and a bounds rectangle into one TreemapCell
 * per size, each naming its size by index. checkLayout states the promises that hold for any
 * input, and the tests run it on random, skewed, equal and zero sizes. The last test checks that
 * equal sizes give cells of near-square shape.
 */
#include "engine/space/treemap_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace dw;

namespace {

double area(const TreemapRect& r) { return r.width * r.height; }

bool overlap(const TreemapRect& a, const TreemapRect& b)
{
    // Cells that only share an edge, within the epsilon, do not count as overlapping.
    constexpr double eps = 1e-7;
    return a.x + eps < b.x + b.width && b.x + eps < a.x + a.width && a.y + eps < b.y + b.height &&
           b.y + eps < a.y + a.height;
}

// The promises of a layout, whatever the sizes: one cell per size, biggest
// first, each area the size's share within a pixel, inside the bounds,
// none overlapping, together covering the bounds.
void checkLayout(const std::vector<std::uint64_t>& sizes, TreemapRect bounds)
{
    const std::vector<TreemapCell> cells = squarifiedLayout(sizes, bounds);
    ASSERT_EQ(cells.size(), sizes.size());
    double total = 0;
    for (std::uint64_t size : sizes)
        total += static_cast<double>(size);
    std::vector<bool> seen(sizes.size());
    double covered = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const TreemapCell& cell = cells[i];
        ASSERT_LT(cell.index, sizes.size());
        // seen proves that each index appears exactly once, since the count was checked above.
        EXPECT_FALSE(seen[cell.index]);
        seen[cell.index] = true;
        if (i > 0) {
            // Ties are allowed, so equal sizes may come in any order.
            EXPECT_GE(sizes[cells[i - 1].index], sizes[cell.index]);
        }
        // For bounds of 100 by 50 and sizes {5}, the one cell should cover all 5000. When every
        // size is 0, each cell is expected to have no area.
        const double expected = total > 0 ? area(bounds) * static_cast<double>(sizes[cell.index]) / total : 0;
        EXPECT_NEAR(area(cell.rect), expected, 1.0) << "cell " << i;
        EXPECT_GE(cell.rect.width, 0);
        EXPECT_GE(cell.rect.height, 0);
        EXPECT_GE(cell.rect.x, bounds.x - 1e-7);
        EXPECT_GE(cell.rect.y, bounds.y - 1e-7);
        EXPECT_LE(cell.rect.x + cell.rect.width, bounds.x + bounds.width + 1e-7);
        EXPECT_LE(cell.rect.y + cell.rect.height, bounds.y + bounds.height + 1e-7);
        covered += area(cell.rect);
    }
    if (total > 0) {
        // Coverage is checked only when something has a size, with a tolerance relative to the
        // bounds' area.
        EXPECT_NEAR(covered, area(bounds), 1e-6 * area(bounds));
    }
    for (std::size_t i = 0; i < cells.size(); ++i)
        for (std::size_t j = i + 1; j < cells.size(); ++j)
            ASSERT_FALSE(overlap(cells[i].rect, cells[j].rect)) << i << " and " << j;
}

}  // namespace

TEST(TreemapLayout, RandomSizesAreProportionalAndNeverOverlap)
{
    std::mt19937_64 random(42);
    for (int round = 0; round < 20; ++round) {
        // There are 1 to 300 sizes. About a quarter of them are below 100 and sit beside sizes up
        // to 1e10, so tiny cells meet huge ones.
        std::vector<std::uint64_t> sizes(1 + random() % 300);
        for (std::uint64_t& size : sizes)
            size = random() % 4 == 0 ? random() % 100 : random() % 10000000000ull;
        // An x of 10.5 checks that cells are offset from a non-integer origin. The height can be
        // as little as 1.
        const TreemapRect bounds{10.5, 20, 200.0 + static_cast<double>(random() % 1800),
                                 1.0 + static_cast<double>(random() % 1200)};
        checkLayout(sizes, bounds);
    }
}

TEST(TreemapLayout, SkewedEqualAndZeroSizes)
{
    std::vector<std::uint64_t> skewed{1ull << 40};
    // One size of 2^40 is followed by 499 sizes of 1, so the small cells each get a sliver of
    // area.
    skewed.resize(500, 1);
    checkLayout(skewed, {0, 0, 1920, 1080});
    // A strip 3 wide and 2000 high holding 1000 equal sizes forces a long, thin layout.
    checkLayout(std::vector<std::uint64_t>(1000, 7), {0, 0, 3, 2000});
    checkLayout({5}, {0, 0, 100, 50});
    // The single nonzero size fills the bounds, and the three zeros get cells of no area.
    checkLayout({0, 0, 3, 0}, {0, 0, 100, 50});
    // When all sizes are 0 there is still one cell per size, both empty.
    const auto none = squarifiedLayout({0, 0}, {1, 2, 100, 50});
    ASSERT_EQ(none.size(), 2u);
    EXPECT_EQ(area(none[0].rect) + area(none[1].rect), 0);
    EXPECT_TRUE(squarifiedLayout({}, {0, 0, 10, 10}).empty());
    // Bounds of zero width give cells of zero area.
    const auto flat = squarifiedLayout({4, 2}, {0, 0, 0, 10});
    EXPECT_EQ(area(flat[0].rect), 0);
}

// Equal sizes in a square come out near square, as the layout promises
// over a slice-and-dice one.
TEST(TreemapLayout, EqualSizesGiveNearSquareCells)
{
    const auto cells = squarifiedLayout(std::vector<std::uint64_t>(36, 10), {0, 0, 600, 600});
    for (const TreemapCell& cell : cells) {
        // Long side over short side, so the ratio is at least 1. A 6 by 6 grid of 100 by 100 cells
        // would give exactly 1.
        const double ratio = std::max(cell.rect.width / cell.rect.height, cell.rect.height / cell.rect.width);
        EXPECT_LT(ratio, 2.0);
    }
}
