#include "cli/cli_actions.h"

#include "cli/terminal_prompts.h"
#include "engine/operations/file_operations.h"
#include "engine/results/marking.h"
#include "engine/operations/operation_texts.h"
#include "engine/operations/own_delete.h"
#include "engine/texts.h"
#include "platform/file_status.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace dw::cli {

namespace {

constexpr const char* kPrefix = "diskwright-cli: ";

bool shows(const KindList& kinds, ResultKind kind)
{
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// The checked paths of the shown lists, each once, in list order.
std::vector<std::string> markedPaths(const ResultSet& results, const KindList& kinds)
{
    std::vector<std::string> paths;
    std::unordered_set<std::string> seen;
    for (ResultKind kind : kinds)
        for (const ResultRow& row : results.list(kind).rows())
            if (row.checked && seen.insert(row.path).second)
                paths.push_back(row.path);
    return paths;
}

// Leaves whole every duplicate group that would keep no copy (see
// groupsWithoutKeptCopy: a copy is marked when it or a folder row above it is
// marked in any list shown) and names it. Unchecks the group's rows and every
// folder row above one of them, so that nothing takes the group with it.
// True when some group was refused.
bool refuseWholeGroups(ResultSet& results, const KindList& kinds, std::ostream& err)
{
    std::vector<const ResultList*> shown;
    for (ResultKind kind : kinds)
        shown.push_back(&results.list(kind));
    const ResultList& copies = results.list(ResultKind::Duplicates);
    const std::set<std::uint32_t> whole = groupsWithoutKeptCopy(copies, shown);
    std::unordered_set<std::string> holding;  // the refused copies and every folder above them
    for (std::size_t begin = 0; begin < copies.size();) {
        std::size_t end = begin + 1;
        while (end < copies.size() && !startsCopyGroup(copies, end))
            ++end;
        if (whole.count(copies.row(begin).group)) {
            err << kPrefix << "отмечены все копии, группа не тронута (разрешает --allow-all-copies):\n";
            for (std::size_t i = begin; i < end; ++i) {
                err << "  " << escapedLine(copies.row(i).path) << '\n';
                const std::string path = withoutTrailingSlash(copies.row(i).path);
                holding.insert(path);
                for (auto slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
                    holding.insert(path.substr(0, slash));
            }
        }
        begin = end;
    }
    for (ResultKind kind : kinds) {
        ResultList& list = results.list(kind);
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list.row(i).checked && holding.count(withoutTrailingSlash(list.row(i).path)))
                list.setChecked(i, false);
    }
    return !whole.empty();
}

const char* verbOf(RowAction action)
{
    return action == RowAction::Trash ? "в корзину: " : "удалить: ";
}

// Prints what the action would take, in the order it would take it (what the
// engine collects: files before folders, unusable rows left out), and names
// the marked rows it would leave. True when it would take every marked row.
bool printPlan(RowAction action, const ResultSet& results, const KindList& kinds, std::ostream& err)
{
    TerminalPrompts prompts(false);
    prompts.finish();
    bool whole = true;
    std::unordered_set<std::string> seen;
    for (ResultKind kind : kinds) {
        ResultList list = results.list(kind);  // a copy: collecting colours unusable rows
        FileOperations operations(prompts);
        operations.collectCheckedRows(list);
        for (const std::string& path : operations.sources())
            if (seen.insert(path).second)
                err << verbOf(action) << escapedLine(path) << '\n';
        for (const ResultRow& row : list.rows()) {
            if (!row.checked || seen.count(row.path) || platform::entryGone(row.path))
                continue;
            seen.insert(row.path);
            whole = false;
            err << kPrefix << "не может быть удалён (нет прав или системный): " << escapedLine(row.path) << '\n';
        }
    }
    return whole;
}

// What the question names: the bytes of what `collected` took, as the
// desktop program's question counts them (a folder row: what was listed in
// it), each path once and none below a folder taken too, which counts it.
std::uint64_t collectedBytes(const std::vector<FileOperations>& collected)
{
    std::unordered_set<std::string> taken;
    for (const FileOperations& operations : collected)
        for (const std::string& path : operations.sources())
            taken.insert(withoutTrailingSlash(path));
    auto belowAnother = [&](const std::string& path) {
        for (auto slash = path.rfind('/'); slash != std::string::npos && slash > 0; slash = path.rfind('/', slash - 1))
            if (taken.count(path.substr(0, slash)))
                return true;
        return false;
    };
    std::uint64_t bytes = 0;
    std::unordered_set<std::string> counted;
    for (const FileOperations& operations : collected)
        for (std::size_t i = 0; i < operations.sources().size(); ++i) {
            const std::string path = withoutTrailingSlash(operations.sources()[i]);
            if (!belowAnother(path) && counted.insert(path).second)
                bytes += operations.bytesBySource()[i];
        }
    return bytes;
}

std::string question(RowAction action, std::size_t count, std::uint64_t bytes)
{
    return action == RowAction::Delete ? shortDeleteQuestion(count, bytes) : moveToTrashQuestion(count, bytes);
}

// Drops from every list (shown or not) the rows of files that went with the
// action: a marked path that is gone, or anything below one.
void dropRowsThatWent(ResultSet& results, const std::unordered_set<std::string>& gone)
{
    for (std::size_t k = 0; k < kResultKindCount; ++k)
        results.list(static_cast<ResultKind>(k)).removeRows([&](const ResultRow& row) {
            return atOrBelowAny(withoutTrailingSlash(row.path), gone) && platform::entryGone(row.path);
        });
}

// The marked copies the operations left alone because their proof no
// longer held, each with the text that says why.
using HeldBack = std::unordered_map<std::string, const char*>;

void noteHeldBack(const OperationReport& report, HeldBack& heldBack)
{
    for (const std::string& path : report.changed)
        heldBack.emplace(path, text::ChangedSinceSearch);
    for (const std::string& path : report.noKeptCopy)
        heldBack.emplace(path, text::NoKeptCopyLeft);
}

// Names every row still checked after the operations: its file stayed.
bool reportLeft(RowAction action, const TerminalPrompts& prompts, const HeldBack& heldBack,
                const ResultSet& results, const KindList& kinds, std::ostream& err)
{
    const std::unordered_set<std::string> noTrash(prompts.withoutTrash().begin(), prompts.withoutTrash().end());
    bool none = true;
    for (const std::string& path : markedPaths(results, kinds)) {
        if (platform::entryGone(path))
            continue;
        none = false;
        err << kPrefix;
        if (auto held = heldBack.find(path); held != heldBack.end())
            err << held->second;
        else if (noTrash.count(path))
            err << "на диске нет корзины, не перемещён: ";
        else
            err << (action == RowAction::Trash ? "не удалось переместить в корзину: " : "не удалось удалить: ");
        err << escapedLine(path) << '\n';
    }
    return none;
}

}  // namespace

void applyMarks(const CliOptions& options, const std::vector<std::string>& keepIn, ResultSet& results,
                const KindList& kinds)
{
    if (options.markCopies && shows(kinds, ResultKind::Duplicates))
        markCopies(results.list(ResultKind::Duplicates), *options.markCopies, keepIn);
    if (options.markAll)
        for (ResultKind kind : kinds)
            markAll(results.list(kind));
}

bool runRowAction(const CliOptions& options, const SearchSettings& settings, ResultSet& results,
                  const KindList& kinds, const ActionConsole& console)
{
    if (isLinkAction(options.action))
        return runLinkAction(options, results, kinds, console);
    std::ostream& err = console.err;
    bool ok = true;
    if (shows(kinds, ResultKind::Duplicates) && !options.allowAllCopies)
        ok = !refuseWholeGroups(results, kinds, err);
    const std::vector<std::string> marked = markedPaths(results, kinds);
    if (marked.empty()) {
        err << kPrefix << "отмеченных объектов нет, ничего не сделано.\n";
        return ok;
    }
    if (options.dryRun)
        return printPlan(options.action, results, kinds, err) && ok;

    // Collected (folder rows listed) before the question, so that it names
    // what the delete will take, and the delete takes just that: what comes
    // while it waits stays.
    TerminalPrompts prompts(options.allowAllCopies);
    std::vector<FileOperations> collected;
    collected.reserve(kinds.size());
    for (ResultKind kind : kinds) {
        collected.emplace_back(prompts);
        collected.back().collectForDelete(results.list(kind));
    }
    const std::string ask = question(options.action, marked.size(), collectedBytes(collected));
    if (!options.assumeYes) {
        if (!console.inputIsTerminal) {
            err << kPrefix << "нет терминала, чтобы спросить «" << ask
                << "»: ничего не удалено. Без вопроса удаляет --yes.\n";
            return false;
        }
        printPlan(options.action, results, kinds, err);
        if (!askYes(ask, console.in, err)) {
            err << kPrefix << "ничего не удалено.\n";
            return false;
        }
    }

    std::vector<std::string> present;  // what the summary may count as gone
    std::copy_if(marked.begin(), marked.end(), std::back_inserter(present),
                 [](const std::string& path) { return !platform::entryGone(path); });
    SearchSettings how = settings;
    how.useSystemDiskOperations = options.action == RowAction::Trash;
    how.removeToRecycleBin = true;
    bool cancelled = false;
    HeldBack heldBack;
    OperationReport space;  // what all the lists' operations gave back
    {
        InterruptCancels interrupt(prompts.progress());
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            const OperationReport report = collected[k].deleteCollected(results.list(kinds[k]), how);
            noteHeldBack(report, heldBack);
            space.freedBytes += report.freedBytes;
            space.trashedBytes += report.trashedBytes;
            cancelled = report.cancelled || cancelled;
            if (cancelled)
                break;
        }
        prompts.finish();
    }
    std::unordered_set<std::string> gone;
    for (const std::string& path : marked)
        if (platform::entryGone(path))
            gone.insert(withoutTrailingSlash(path));
    dropRowsThatWent(results, gone);
    const auto went = std::count_if(present.begin(), present.end(),
                                    [](const std::string& path) { return platform::entryGone(path); });
    if (cancelled)
        err << kPrefix << "прервано.\n";
    ok = reportLeft(options.action, prompts, heldBack, results, kinds, err) && ok;
    err << withCount(options.action == RowAction::Trash ? text::TrashedCount : text::DeletedCount,
                     static_cast<std::uint64_t>(went))
        << '\n';
    for (const std::string& line : spaceLines(space))
        err << line << '\n';
    return ok;
}

}  // namespace dw::cli
