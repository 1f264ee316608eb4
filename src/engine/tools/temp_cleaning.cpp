#include "engine/tools/temp_cleaning.h"

#include "engine/operations/checked_remove.h"
#include "engine/operations/source_check.h"
#include "engine/texts.h"
#include "platform/safe_path.h"
#include "platform/trash.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>

namespace dw {

namespace {

enum class Step { Done, Left, Cancelled };

bool sameEntry(const struct stat& st, const CollectedEntry& entry)
{
    return st.st_dev == entry.device && st.st_ino == entry.inode && (st.st_mode & S_IFMT) == entry.type;
}

// Step two: the name still holds the listed file, and the rules that let
// it be listed still hold now.
bool stillCollectable(const SourceEntry& found, const CollectedEntry& entry, const CollectRules& rules, std::time_t now)
{
    return sameEntry(found.st, entry) && rules.ownAndSettled(found.st, now);
}

// Step three: a file or link goes by a private name (removeChecked), so a
// swap between the check and the unlink cannot hand another file to it. A
// folder is removed in place: the kernel removes only an empty one, and one
// that gained entries since keeps its name all along.
bool removeAt(const SourceEntry& found)
{
    const int folder = found.folder.get();
    if (S_ISDIR(found.st.st_mode))
        return ::unlinkat(folder, found.name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT;
    return removedOrGone(removeChecked(folder, found.name, found.st));
}

class Cleaner {
public:
    Cleaner(const CollectRules& rules, TempDisposal disposal, OperationPrompts& prompts)
        : rules_(rules), disposal_(disposal), prompts_(prompts), start_(std::time(nullptr))
    {
    }

    Step clean(const CollectedEntry& entry)
    {
        SourceEntry found;
        Step step = Step::Done;
        if (!foundAndCollectable(entry, found, step))
            return step;
        if (disposal_ == TempDisposal::Delete || S_ISDIR(found.st.st_mode))
            return removeAt(found) ? Step::Done : Step::Left;
        return intoTrash(found, entry);
    }

private:
    // Steps one and two; false with the step to report when the entry is
    // gone or may not go now.
    bool foundAndCollectable(const CollectedEntry& entry, SourceEntry& found, Step& step) const
    {
        // Step one: find the entry through handles, never following a link.
        switch (findSource(entry.path, SourceIdentity{}, found)) {
        case SourceState::Gone:
            step = Step::Done;  // went before we came
            return false;
        case SourceState::Refused:
            step = Step::Left;
            return false;
        case SourceState::Found:
            break;
        }
        // The clock moves on while a question waits.
        const std::time_t now = rules_.now + (std::time(nullptr) - start_);
        step = Step::Left;
        return stillCollectable(found, entry, rules_, now);
    }

    Step intoTrash(const SourceEntry& found, const CollectedEntry& entry)
    {
        switch (platform::moveToTrashAt(found.folder.get(), found.name, entry.path, found.st)) {
        case platform::TrashResult::Trashed:
        case platform::TrashResult::Vanished:
            return Step::Done;
        case platform::TrashResult::Failed:
            return Step::Left;
        case platform::TrashResult::NoTrash:
            break;
        }
        OperationPrompts::NoTrash answer = answeredForAll_ ? always_ : prompts_.askDeleteWithoutTrash(entry.path);
        if (answer == OperationPrompts::NoTrash::DeleteAll || answer == OperationPrompts::NoTrash::SkipAll) {
            answer = answer == OperationPrompts::NoTrash::DeleteAll ? OperationPrompts::NoTrash::Delete
                                                                    : OperationPrompts::NoTrash::Skip;
            always_ = answer;
            answeredForAll_ = true;
        }
        if (answer == OperationPrompts::NoTrash::Cancel)
            return Step::Cancelled;
        if (answer == OperationPrompts::NoTrash::Skip)
            return Step::Left;
        // The question may have waited for minutes: the entry is proved again.
        SourceEntry again;
        Step step = Step::Done;
        if (!foundAndCollectable(entry, again, step))
            return step;
        return removeAt(again) ? Step::Done : Step::Left;
    }

    const CollectRules& rules_;
    TempDisposal disposal_;
    OperationPrompts& prompts_;
    std::time_t start_;
    // "delete all" or "skip all" (a plain pair: GCC 12 at -O3 takes an
    // optional enum here for uninitialised)
    bool answeredForAll_ = false;
    OperationPrompts::NoTrash always_ = OperationPrompts::NoTrash::Skip;
};

}  // namespace

OperationReport removeCollected(const std::vector<CollectedEntry>& entries, const CollectRules& rules,
                                TempDisposal disposal, OperationPrompts& prompts)
{
    OperationReport report;
    if (entries.empty())
        return report;
    Cleaner cleaner(rules, disposal, prompts);
    const bool toTrash = disposal == TempDisposal::Trash;
    if (!(toTrash ? prompts.confirmMoveToTrash(entries.size()) : prompts.confirmPermanentDelete(entries.size())))
        return report;
    report.ran = true;
    Progress& progress = prompts.progress();
    progress.cancel.store(false, std::memory_order_relaxed);
    progress.setTitle(text::DeleteCaption);
    progress.setPhase(toTrash ? text::TrashPhase : "");
    progress.setRange(0, entries.size());
    progress.show();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        Step step = Step::Cancelled;
        if (!progress.cancelled()) {
            progress.setFolder(entries[i].path);
            step = cleaner.clean(entries[i]);
        }
        if (step == Step::Cancelled) {
            report.cancelled = true;
            for (std::size_t j = i; j < entries.size(); ++j)
                report.left.push_back(entries[j].path);
            break;
        }
        if (step == Step::Done)
            ++report.done;
        else
            report.left.push_back(entries[i].path);
        progress.step();
    }
    progress.hide();
    return report;
}

}  // namespace dw
