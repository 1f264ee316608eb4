/*
 * Maps disk usage under the given folders and prints the result either as a flat size listing or
 * as a nested JSON tree. runSpace makes the exclusions and folders absolute and builds the
 * SpaceTree through mapFolders while terminal progress is shown. It then reports unreadable start
 * folders and stops with a signal exit code if interrupted; otherwise it prints. Both printers
 * walk the tree with an explicit stack of node indices, following the firstChild and nextSibling
 * links or childrenBySize.
 */
#include "cli/cli_space.h"

#include "cli/cli_output.h"
#include "cli/cli_paths.h"
#include "cli/terminal_progress.h"
#include "engine/search/folder_walker.h"
#include "engine/space/space_mapper.h"
#include "engine/texts.h"

#include <unistd.h>

#include <algorithm>
#include <iostream>

namespace dw::cli {

namespace {

std::string withoutSlash(std::string path)
{
    // A lone "/" keeps its slash, so the root still prints as "/".
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

}  // namespace

void printSpaceText(std::ostream& out, const SpaceTree& tree, std::optional<unsigned> depth)
{
    struct Line {
        std::uint64_t bytes;
        std::string path;
    };
    std::vector<Line> lines;
    // Depth first with an explicit stack: the map may be deeper than any call stack.
    std::vector<std::pair<std::uint32_t, unsigned>> pending;
    for (std::uint32_t root : tree.roots())
        pending.emplace_back(root, 0);
    while (!pending.empty()) {
        const auto [index, level] = pending.back();
        pending.pop_back();
        const SpaceNode& node = tree.node(index);
        // A flagged node is skipped together with its whole subtree, because its children are
        // never pushed.
        if (node.flags != 0)
            continue;  // not counted, as du -x and --exclude leave them out
        lines.push_back({node.diskBytes, withoutSlash(tree.path(index))});
        // Roots are at level 0, so a depth of 1 shows each root and its direct children; the
        // children of a node at the depth limit are not pushed.
        if (depth && level >= *depth)
            continue;
        for (std::uint32_t child = node.firstChild; child != SpaceTree::kNone; child = tree.node(child).nextSibling)
            pending.emplace_back(child, level + 1);
    }
    // The walk order does not matter: lines come out largest first, and equal sizes are ordered by
    // path, which keeps the output stable.
    std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
        return a.bytes != b.bytes ? a.bytes > b.bytes : a.path < b.path;
    });
    for (const Line& line : lines)
        out << line.bytes << '\t' << escapedLine(line.path) << '\n';
}

void printSpaceJson(std::ostream& out, const SpaceTree& tree)
{
    // Each pending item is a folder to open or the close of one.
    struct Step {
        std::uint32_t index;
        bool close;
        bool first;  // the first of its siblings (no comma before it)
    };
    std::vector<Step> pending;
    const auto& roots = tree.roots();
    // Roots are pushed in reverse so that roots[0] pops first, and only that root is marked first,
    // so it alone gets no leading comma.
    for (std::size_t i = roots.size(); i-- > 0;)
        pending.push_back({roots[i], false, i == 0});
    out << "{\"space\": [";
    while (!pending.empty()) {
        const Step step = pending.back();
        pending.pop_back();
        if (step.close) {
            out << "]}";
            continue;
        }
        const SpaceNode& node = tree.node(step.index);
        if (!step.first)
            out << ", ";
        out << "{\"path\": " << jsonString(tree.path(step.index)) << ", \"name\": "
            << jsonString(tree.name(step.index)) << ", \"sizeOnDisk\": " << node.diskBytes
            << ", \"apparentSize\": " << node.apparentBytes << ", \"files\": " << node.files
            << ", \"newestModifyNs\": " << node.newestModifyNs << ", \"otherFileSystem\": "
            << ((node.flags & kSpaceOtherFileSystem) ? "true" : "false")
            << ", \"excluded\": " << ((node.flags & kSpaceExcluded) ? "true" : "false")
            << ", \"notListed\": " << ((node.flags & kSpaceNotListed) ? "true" : "false") << ", \"children\": [";
        // The close step is pushed under the children, so it pops after every child subtree and
        // closes this node's "children" array and object. One root with one child yields {"space":
        // [{…, "children": [{…, "children": []}]}]}.
        pending.push_back({step.index, true, false});
        // Unlike the text form, flagged nodes are kept here and carry their flags as booleans.
        const std::vector<std::uint32_t> children = tree.childrenBySize(step.index);
        for (std::size_t i = children.size(); i-- > 0;)
            pending.push_back({children[i], false, i == 0});
    }
    out << "]}\n";
}

int runSpace(const CliOptions& options)
{
    int exitCode = 0;
    SpaceOptions spaceOptions;
    std::vector<std::string> excluded;
    for (const std::string& folder : options.excludes)
        excluded.push_back(absoluteFolder(folder));
    // Exclusions go through the same absolute-path and resolution step as the scope folders, so
    // they match the paths the walk sees.
    spaceOptions.excluded = resolvedExclusions(excluded);

    std::vector<std::string> folders;
    for (const std::string& folder : options.folders)
        folders.push_back(absoluteFolder(folder));
    std::vector<std::string> unreadable;
    SpaceTree tree;
    {
        // Progress goes to stderr and is drawn as a terminal display only when stderr is a
        // terminal. The block scope ends the progress before anything is printed to stdout.
        TerminalProgress progress(::isatty(STDERR_FILENO) != 0);
        InterruptCancels interrupt(progress);
        progress.setPhase(text::Analysing);
        progress.setAnimation(true);
        progress.show();
        // The negated noSubfolders flag is passed as the recursion switch, and the unreadable
        // start folders are collected for the report below.
        tree = mapFolders(folders, spaceOptions, &progress, !options.noSubfolders, &unreadable);
        progress.hide();
        progress.finish();
    }
    for (std::size_t i = 0; i < folders.size(); ++i) {
        // The absolute forms are matched against the unreadable list, but the message names the
        // folder as the user typed it, at the same index.
        if (std::find(unreadable.begin(), unreadable.end(), folders[i]) == unreadable.end())
            continue;
        std::cerr << "diskwright-cli: не удалось прочитать папку: " << options.folders[i] << '\n';
        exitCode = 1;
    }
    if (interruptingSignal() != 0) {
        std::cerr << "diskwright-cli: " << text::InterruptedNothingPrinted << '\n';
        // After an interrupt nothing is printed, and the exit code is 128 plus the signal number,
        // so SIGINT (2) gives 130.
        return 128 + interruptingSignal();
    }
    // Stdout is unsynced from C stdio before the bulk output of possibly many lines.
    std::ios::sync_with_stdio(false);
    if (options.format == OutputFormat::Json)
        printSpaceJson(std::cout, tree);
    else
        printSpaceText(std::cout, tree, options.depth);
    std::cout.flush();
    // A failed write to stdout turns the exit code into 1 even when every folder was read.
    return std::cout ? exitCode : 1;
}

}  // namespace dw::cli
