#pragma once

#include "cli/cli_options.h"
#include "engine/space/space_tree.h"

#include <ostream>

namespace dw::cli {

// --space: maps each folder of the command line (no finder runs) and prints
// the map; returns the exit code (1 when a folder could not be read, 128 +
// the signal when interrupted, which prints nothing).
int runSpace(const CliOptions& options);

// The folders of `tree` down to `depth` below their root (all when absent),
// listed and counted ones only, biggest on disk first (ties by path): "BYTES\tPATH", the
// path without its final '/', as `du -B1 -x --max-depth=N` lists them.
void printSpaceText(std::ostream& out, const SpaceTree& tree, std::optional<unsigned> depth);
// The whole tree as JSON: every folder with its sizes, count, time, flags
// and children, biggest first.
void printSpaceJson(std::ostream& out, const SpaceTree& tree);

}  // namespace dw::cli
