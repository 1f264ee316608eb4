// The space page's own costs over a map of many folders: the treemap painted
// at full-HD size, the tree opening its widest level and a deep folder, and
// a folder taken out after a delete.
// Usage: dw_space_page_bench [FOLDERS=100000] [RUNS=7]
#include "engine/space/space_tree.h"
#include "ui/space/space_map_view.h"
#include "ui/space/space_tree_model.h"

#include <QApplication>
#include <QPixmap>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

using namespace dw;

namespace {

// Milliseconds of steady clock since `since`, as a double.
double milliseconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// Takes its copy by value and sorts it. With an even count it returns the upper middle value: for
// 6 timings, index 3.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Random parents (so some folders hold thousands of children) and sizes over many magnitudes.
SpaceTree syntheticMap(std::size_t folders)
{
    // A fixed seed gives every run the same tree, so timings from different runs can be compared.
    std::mt19937_64 random(1);
    SpaceTree tree;
    tree.addFolder(SpaceTree::kNone, "/bench/");
    for (std::uint32_t i = 1; i < folders; ++i) {
        const auto size = static_cast<std::uint64_t>(std::exp(std::uniform_real_distribution<double>(0, 30)(random)));
        // The parent is drawn from the folders already added (`random() % i` < i). Early folders
        // are picked far more often, so a few of them gather thousands of children.
        const std::uint32_t folder = tree.addFolder(static_cast<std::uint32_t>(random() % i), "folder");
        tree.addOwn(folder, size, size, 1, 0);
        // The kind is drawn evenly from all kSpaceFileKindCount kinds, so the painting meets every
        // kind.
        tree.setDominantKind(folder, static_cast<SpaceFileKind>(random() % kSpaceFileKindCount));
    }
    // Called once, after the last folder is added and before any view or model reads the tree.
    tree.finishTotals();
    return tree;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const std::size_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
    SpaceTree tree = syntheticMap(count);

    ui::SpaceMapView map;
    // The view's size is the full-HD area laid out and painted.
    map.resize(1920, 1080);
    std::vector<double> layout, paint;
    std::size_t cells = 0;
    for (int i = 0; i < runs; ++i) {
        // setTree is outside the timed span. The layout figure is only the cells() call that
        // follows it.
        map.setTree(&tree, tree.roots().front());
        auto start = std::chrono::steady_clock::now();
        cells = map.cells().size();
        layout.push_back(milliseconds(start));
        start = std::chrono::steady_clock::now();
        // QWidget::grab renders the view into a pixmap, so the paint figure is a full repaint at
        // this size.
        const QPixmap shot = map.grab();
        paint.push_back(milliseconds(start));
    }
    std::printf("map of %zu folders, %zu drawn, 1920x1080: layout median %.1f ms, paint median %.1f ms "
                "(min %.1f + %.1f ms)\n",
                tree.size(), cells, median(layout), median(paint), *std::min_element(layout.begin(), layout.end()),
                *std::min_element(paint.begin(), paint.end()));

    // The widest level and the deepest folder, each opened in a fresh model.
    std::uint32_t widest = 0, deepest = 0;
    std::size_t most = 0;
    unsigned depth = 0;
    std::vector<std::size_t> children(tree.size());
    // Counting starts at 1 because folder 0 is the root and has no parent.
    for (std::uint32_t i = 1; i < tree.size(); ++i)
        ++children[tree.node(i).parent];
    for (std::uint32_t i = 0; i < tree.size(); ++i) {
        // A strict comparison keeps the first folder found when two have the same child count or
        // depth.
        if (children[i] > most) {
            most = children[i];
            widest = i;
        }
        if (const unsigned d = tree.depth(i); d > depth) {
            depth = d;
            deepest = i;
        }
    }
    std::vector<double> open, deep, removal;
    for (int i = 0; i < runs; ++i) {
        // A new model each run keeps one run's opened levels from speeding up the next.
        ui::SpaceTreeModel model;
        model.setTree(&tree);
        auto start = std::chrono::steady_clock::now();
        const QModelIndex at = model.indexOf(widest);
        const int rows = model.rowCount(at);
        // Reading at most 60 rows of the size column stands for one screenful. A level with fewer
        // rows reads them all.
        for (int row = 0; row < std::min(rows, 60); ++row)
            (void)model.index(row, ui::SpaceTreeModel::SizeColumn, at).data();
        open.push_back(milliseconds(start));
        start = std::chrono::steady_clock::now();
        (void)model.indexOf(deepest);
        deep.push_back(milliseconds(start));
    }
    std::printf("tree: widest level (%zu folders) opened with its first screen in median %.2f ms; "
                "a folder %u levels down in %.2f ms\n",
                most, median(open), depth, median(deep));
    // The removal is timed once, on its own model, after opening the deepest folder's path has
    // been measured separately.
    ui::SpaceTreeModel model;
    model.setTree(&tree);
    auto start = std::chrono::steady_clock::now();
    model.removeFolder(tree, deepest);
    std::printf("a deleted folder taken out of the tree in %.2f ms\n", milliseconds(start));

    // One folder holding all the others: the widest level there can be.
    SpaceTree flat;
    // Every other folder is a direct child of `top`, so its level holds count - 1 folders.
    const std::uint32_t top = flat.addFolder(SpaceTree::kNone, "/flat/");
    std::mt19937_64 random(2);
    for (std::size_t i = 1; i < count; ++i)
        flat.addOwn(flat.addFolder(top, "folder"), random() % 1000000, 0, 1, 0);
    flat.finishTotals();
    std::vector<double> flatOpen;
    for (int i = 0; i < runs; ++i) {
        ui::SpaceTreeModel flatModel;
        flatModel.setTree(&flat);
        start = std::chrono::steady_clock::now();
        // Row 0 at the top level is taken as `top`, the only folder without a parent.
        const QModelIndex at = flatModel.index(0, 0);
        const int rows = flatModel.rowCount(at);
        for (int row = 0; row < std::min(rows, 60); ++row)
            (void)flatModel.index(row, ui::SpaceTreeModel::SizeColumn, at).data();
        flatOpen.push_back(milliseconds(start));
    }
    std::printf("tree: one level of %zu folders opened, sorted, first screen read in median %.1f ms\n", count - 1,
                median(flatOpen));
    return 0;
}
