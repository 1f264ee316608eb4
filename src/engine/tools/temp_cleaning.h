#pragma once

#include "engine/operations/file_operations.h"
#include "engine/operations/operation_prompts.h"
#include "engine/tools/cleanup_targets.h"

#include <vector>

namespace dw {

// How emptying gets rid of what it collected.
enum class TempDisposal { Delete, Trash };

// Asks `prompts` once (the permanent delete's or the Trash's question with
// the count), then removes the collected entries in their order, each only
// when, right before it goes, the name in its folder (found without
// following a link) still holds the listed file, of `rules.user`, unchanged
// for 24 hours by `rules.now` advanced by the time spent here (the question
// may wait for minutes). A file or link is removed by renaming it to a
// private name, checking that name still holds it, then unlinking it; a
// folder only when it is empty, so nothing below it that was not listed goes.
// A folder whose only changes since the rules were this run's removals in it
// still counts as unchanged. An unfinished delete of ours goes for good once
// it is proved again (isUnfinishedDelete). With Trash, files and links go
// into the Trash (its absence asked about as the delete does); folders are
// removed as above.
// What stays is in `left`; a cancel stops between entries. An entry already
// gone counts as done.
OperationReport removeCollected(const std::vector<CollectedEntry>& entries, const CollectRules& rules,
                                TempDisposal disposal, OperationPrompts& prompts);

}  // namespace dw
