#include "engine/tools/temp_cleaning.h"

#include "engine/operations/checked_remove.h"
#include "engine/operations/source_check.h"
#include "engine/texts.h"
#include "engine/tools/unfinished_deletes.h"
#include "platform/safe_path.h"
#include "platform/trash.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <map>
#include <string>
#include <utility>

namespace dw {

namespace {

enum class Step { Done, Left, Cancelled };

bool sameEntry(const struct stat& st, const CollectedEntry& entry)
{
    return st.st_dev == entry.device && st.st_ino == entry.inode && (st.st_mode & S_IFMT) == entry.type;
}

bool sameTime(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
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
        if (entry.unfinishedDelete)
            return removedNoting(found,
                                 [&] { return finishUnfinishedDelete(found.folder.get(), found.name, found.st); });
        if (disposal_ == TempDisposal::Delete || S_ISDIR(found.st.st_mode))
            return removedNoting(found, [&] { return removeAt(found); });
        return intoTrash(found, entry);
    }

private:
    // The clock of the rules, moved on by the time spent here (a question
    // may wait for minutes).
    std::time_t now() const { return rules_.now + (std::time(nullptr) - start_); }

    // Step two: the name still holds the listed file, and the rules that let
    // it be listed still hold now. A folder this run emptied is newly changed
    // by that alone: it still goes while nothing else changed it since.
    bool stillCollectable(const SourceEntry& found, const CollectedEntry& entry) const
    {
        if (!sameEntry(found.st, entry))
            return false;
        if (entry.unfinishedDelete)
            return isUnfinishedDelete(found.name, found.st, rules_.user);
        return rules_.ownAndSettled(found.st, now()) ||
               (S_ISDIR(found.st.st_mode) && found.st.st_uid == rules_.user && lastChangedByUs(found.st));
    }

    bool lastChangedByUs(const struct stat& folder) const
    {
        const auto it = ownChanges_.find({folder.st_dev, folder.st_ino});
        return it != ownChanges_.end() && sameTime(it->second, folder.st_ctim);
    }

    // Runs `remove` (true when the entry went) and, when it went, notes the
    // change it made to its folder as ours, unless something else had
    // changed that folder since the rules or our last removal there.
    template <typename Remove>
    Step removedNoting(const SourceEntry& found, Remove remove)
    {
        struct stat before {};
        const bool folderKnown = ::fstat(found.folder.get(), &before) == 0;
        if (!remove())
            return Step::Left;
        struct stat after {};
        if (!folderKnown || ::fstat(found.folder.get(), &after) != 0)
            return Step::Done;
        const std::pair<dev_t, ino_t> key{after.st_dev, after.st_ino};
        if (rules_.ownAndSettled(before, now()) || lastChangedByUs(before))
            ownChanges_[key] = after.st_ctim;
        else
            ownChanges_.erase(key);
        return Step::Done;
    }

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
        step = Step::Left;
        return stillCollectable(found, entry);
    }

    Step intoTrash(const SourceEntry& found, const CollectedEntry& entry)
    {
        platform::TrashResult trashed = platform::TrashResult::Failed;
        const Step moved = removedNoting(found, [&] {
            trashed = platform::moveToTrashAt(found.folder.get(), found.name, entry.path, found.st);
            return trashed == platform::TrashResult::Trashed || trashed == platform::TrashResult::Vanished;
        });
        if (trashed != platform::TrashResult::NoTrash)
            return moved;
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
        return removedNoting(again, [&] { return removeAt(again); });
    }

    const CollectRules& rules_;
    TempDisposal disposal_;
    OperationPrompts& prompts_;
    std::time_t start_;
    // "delete all" or "skip all" (a plain pair: GCC 12 at -O3 takes an
    // optional enum here for uninitialised)
    bool answeredForAll_ = false;
    OperationPrompts::NoTrash always_ = OperationPrompts::NoTrash::Skip;
    // Folders (device, inode) whose last change was a removal of ours, with
    // the change time it left.
    std::map<std::pair<dev_t, ino_t>, struct timespec> ownChanges_;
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
