// The space map's cost: the search walk of a tree without and with the space
// observer (runs taking turns), the map's memory per folder, and the
// treemap layout time for many folders.
// Usage: dw_space_bench TREE [RUNS=7] [LAYOUT_FOLDERS=100000]
#include "engine/search/folder_walker.h"
#include "engine/space/space_mapper.h"
#include "engine/space/space_treemap.h"
#include "engine/space/treemap_layout.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace dw;

namespace {

// Seconds of steady clock since `since`, as a double, so sub-second walks keep their fractions.
double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Takes the vector by value, so sorting never reorders the caller's timings. With an even count it
// returns the upper of the two middle values: for 4 timings it returns the one at index 2.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One search walk as the search makes it (files recorded, folders not);
// with `mapper`, the space map is gathered too.
double timedWalk(const std::string& tree, SpaceMapper* mapper, std::uint64_t& files)
{
    // The clock starts before the walker and list are built, so their setup is part of every timed
    // walk.
    const auto start = std::chrono::steady_clock::now();
    FolderWalker walker;
    ScanList list;
    WalkOptions options;
    options.observer = mapper;
    options.highSecurity = false;  // every file recorded, whatever its name
    // `files` is overwritten on each call, so the count printed later comes from the last walk.
    files = walker.walk(tree, list, options);
    // The result of finish is dropped, but its cost falls inside the timed span, so the mapped
    // figure includes closing the map.
    if (mapper)
        (void)mapper->finish();
    return seconds(start);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s TREE [RUNS=7] [LAYOUT_FOLDERS=100000]\n", argv[0]);
        return 2;
    }
    const std::string tree = argv[1];
    const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
    const std::size_t layoutCount = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 100000;

    std::uint64_t files = 0;
    // This untimed first walk pays for cold directory caches, so the first timed run is not slower
    // than the rest.
    timedWalk(tree, nullptr, files);  // warms the caches
    std::vector<double> plain, mapped;
    // Plain and mapped walks alternate within each run, so a change in machine load over time
    // falls on both series alike.
    for (int i = 0; i < runs; ++i) {
        plain.push_back(timedWalk(tree, nullptr, files));
        // A fresh mapper each run keeps one run's map from adding to the next.
        SpaceMapper mapper({});
        mapped.push_back(timedWalk(tree, &mapper, files));
    }
    const double plainMedian = median(plain), mappedMedian = median(mapped);
    std::printf("walk: %llu files, %d runs each\n", static_cast<unsigned long long>(files), runs);
    std::printf("  search walk alone        median %.3f s (min %.3f)\n", plainMedian,
                *std::min_element(plain.begin(), plain.end()));
    // The percentage compares the two medians: with 1.10 s mapped and 1.00 s plain it prints +10.0
    // %.
    std::printf("  search walk + space map  median %.3f s (min %.3f)  %+.1f %%\n", mappedMedian,
                *std::min_element(mapped.begin(), mapped.end()), 100.0 * (mappedMedian / plainMedian - 1));

    // This separate, untimed walk builds the map whose folder count, root totals and memory are
    // printed.
    const SpaceTree map = mapFolder(tree, {});
    const SpaceNode& root = map.node(map.roots()[0]);
    std::printf("map: %zu folders, %llu files, %llu bytes on disk, %zu bytes held: %.1f bytes a folder "
                "(node %zu + name)\n",
                map.size(), static_cast<unsigned long long>(root.files),
                static_cast<unsigned long long>(root.diskBytes), map.memoryBytes(),
                static_cast<double>(map.memoryBytes()) / static_cast<double>(map.size()), sizeof(SpaceNode));

    std::mt19937_64 random(1);
    std::vector<std::uint64_t> sizes(layoutCount);
    for (std::uint64_t& size : sizes)
        size = static_cast<std::uint64_t>(std::exp(std::uniform_real_distribution<double>(0, 30)(random)));
    std::vector<double> layout;
    std::size_t cells = 0;
    // Cell counts are summed over runs, and the exit status depends on them being above zero.
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        cells += squarifiedLayout(sizes, {0, 0, 1920, 1080}).size();
        layout.push_back(seconds(start));
    }
    std::printf("treemap: %zu sizes in 1920x1080, median %.1f ms (min %.1f ms)\n", layoutCount,
                1000 * median(layout), 1000 * *std::min_element(layout.begin(), layout.end()));

    // The nested layout of a map of as many folders (random parents and sizes).
    SpaceTree synthetic;
    synthetic.addFolder(SpaceTree::kNone, "/");
    // `random() % i` is always below i, so each folder's parent was added earlier. The same size
    // table as the flat layout is reused, taken from index 1 on.
    for (std::uint32_t i = 1; i < layoutCount; ++i)
        synthetic.addOwn(synthetic.addFolder(static_cast<std::uint32_t>(random() % i), "f"), sizes[i], 0, 1, 0);
    // Called once, after every folder and size is added and before the layout.
    synthetic.finishTotals();
    std::vector<double> nested;
    std::size_t laid = 0;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        // `laid` is overwritten each run, so it holds the count from the last run.
        laid = layoutSpaceTree(synthetic, 0, {0, 0, 1920, 1080}, 0.0).size();
        nested.push_back(seconds(start));
    }
    std::printf("nested treemap: %zu folders, %zu laid out, median %.1f ms (min %.1f ms)\n", synthetic.size(), laid,
                1000 * median(nested), 1000 * *std::min_element(nested.begin(), nested.end()));
    const auto walkedStart = std::chrono::steady_clock::now();
    // The walked map is laid out once, so this figure is a single timing rather than a median.
    const std::size_t walkedCells = layoutSpaceTree(map, map.roots()[0], {0, 0, 1920, 1080}, 0.0).size();
    std::printf("nested treemap of the walked map: %zu folders laid out in %.1f ms\n", walkedCells,
                1000 * seconds(walkedStart));
    return cells > 0 ? 0 : 1;
}
