#pragma once

#include "cli/cli_options.h"
#include "cli/cli_output.h"
#include "engine/results/result_set.h"
#include "engine/settings/search_settings.h"

#include <istream>
#include <ostream>

namespace dw::cli {

// Marks rows of the shown lists as --mark-copies or --mark-all asks;
// --mark-copies never marks a copy inside one of `keepIn` (the settings'
// kept folders and --keep-in).
void applyMarks(const CliOptions& options, const std::vector<std::string>& keepIn, ResultSet& results,
                const KindList& kinds);

// Where the action's questions go and its messages come out.
struct ActionConsole {
    std::istream& in;
    bool inputIsTerminal;
    std::ostream& err;
};

// Runs --hardlink or --reflink (or its dry run) on the marked rows of the
// duplicates list: each marked copy whose group keeps an unmarked row is
// replaced by a link to it (engine/operations/copy_links.h); groups with
// every row marked are named and left. Asks as runRowAction does, then
// names each path left with why and the bytes actually freed. Linked rows
// stay in the list. True when every marked row was linked.
bool runLinkAction(const CliOptions& options, ResultSet& results, const KindList& kinds,
                   const ActionConsole& console);

// Runs --trash or --delete (or its dry run) on the marked rows of the shown
// lists through the engine's file operations: duplicate groups with every
// copy marked are left whole unless --allow-all-copies, and nothing is
// touched unless --yes is given or the user agrees at a terminal. The rows
// are collected (folder rows listed) before the question, which names their
// bytes, and the action takes just that: what comes meanwhile stays. Rows whose
// files went leave every list. Returns true when every marked row was dealt
// with; each group refused and each path left is named on `console.err`.
bool runRowAction(const CliOptions& options, const SearchSettings& settings, ResultSet& results,
                  const KindList& kinds, const ActionConsole& console);

}  // namespace dw::cli
