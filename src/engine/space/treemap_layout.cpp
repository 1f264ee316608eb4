#include "engine/space/treemap_layout.h"

#include <algorithm>
#include <numeric>

namespace dw {

namespace {

// The worst aspect ratio of a row of areas summing to `sum`, whose largest
// is `largest` and smallest `smallest`, laid along a side of length `side`.
double worstRatio(double sum, double largest, double smallest, double side)
{
    const double side2 = side * side;
    const double sum2 = sum * sum;
    return std::max(side2 * largest / sum2, sum2 / (side2 * smallest));
}

}  // namespace

std::vector<TreemapCell> squarifiedLayout(const std::vector<std::uint64_t>& sizes, TreemapRect bounds)
{
    std::vector<std::size_t> order(sizes.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
    std::vector<TreemapCell> cells;
    cells.reserve(order.size());
    for (std::size_t index : order)
        cells.push_back({index, {bounds.x, bounds.y, 0, 0}});

    double total = 0;
    for (std::uint64_t size : sizes)
        total += static_cast<double>(size);
    if (total <= 0 || bounds.width <= 0 || bounds.height <= 0)
        return cells;
    const double scale = bounds.width * bounds.height / total;
    std::size_t count = 0;  // cells with a size; they come first
    while (count < cells.size() && sizes[cells[count].index] > 0)
        ++count;

    TreemapRect free = bounds;
    double remaining = total;  // in size units, so that rounding never accumulates
    std::size_t start = 0;
    while (start < count) {
        const bool vertical = free.width >= free.height;  // the row runs down the left side
        const double side = vertical ? free.height : free.width;
        double rowSum = static_cast<double>(sizes[cells[start].index]) * scale;
        const double largest = rowSum;
        std::size_t end = start + 1;
        while (end < count) {
            const double next = static_cast<double>(sizes[cells[end].index]) * scale;
            if (worstRatio(rowSum + next, largest, next, side) >
                worstRatio(rowSum, largest, static_cast<double>(sizes[cells[end - 1].index]) * scale, side))
                break;
            rowSum += next;
            ++end;
        }
        std::uint64_t rowSize = 0;
        for (std::size_t i = start; i < end; ++i)
            rowSize += sizes[cells[i].index];
        // The row's thickness as its share of what is left; the last row
        // takes the whole free rectangle.
        const bool last = end == count;
        const double share = last ? 1.0 : static_cast<double>(rowSize) / remaining;
        const double thickness = (vertical ? free.width : free.height) * share;
        double along = vertical ? free.y : free.x;
        const double limit = vertical ? free.y + free.height : free.x + free.width;
        for (std::size_t i = start; i < end; ++i) {
            const double length = i + 1 == end ? limit - along
                                               : side * static_cast<double>(sizes[cells[i].index]) /
                                                     static_cast<double>(rowSize);
            cells[i].rect = vertical ? TreemapRect{free.x, along, thickness, length}
                                     : TreemapRect{along, free.y, length, thickness};
            along += length;
        }
        if (vertical) {
            free.x += thickness;
            free.width = last ? 0 : free.width - thickness;
        } else {
            free.y += thickness;
            free.height = last ? 0 : free.height - thickness;
        }
        remaining -= static_cast<double>(rowSize);
        start = end;
    }
    return cells;
}

}  // namespace dw
