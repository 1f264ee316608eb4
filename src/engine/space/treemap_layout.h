#pragma once

#include <cstdint>
#include <vector>

namespace dw {

struct TreemapRect {
    double x = 0, y = 0, width = 0, height = 0;
};

// One cell of a layout: which input size it shows and where.
struct TreemapCell {
    std::size_t index;
    TreemapRect rect;
};

// Squarified treemap of `sizes` in `bounds`: one cell per size, biggest
// first (ties by index), each with an area proportional to its size (the
// cells tile `bounds` exactly, none overlaps another) and sides kept as
// close to square as the greedy row rule allows. A zero size gets an empty
// rectangle; pure geometry, nothing is read or drawn.
std::vector<TreemapCell> squarifiedLayout(const std::vector<std::uint64_t>& sizes, TreemapRect bounds);

}  // namespace dw
