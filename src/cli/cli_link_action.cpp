// --hardlink and --reflink: marked duplicates replaced by links to the kept
// copy of their group.
#include "cli/cli_actions.h"
#include "cli/terminal_prompts.h"
#include "engine/operations/copy_links.h"
#include "engine/texts.h"

#include <algorithm>

namespace dw::cli {

namespace {

// Begins every message this action writes that is not a plan line or a path listed under a refused
// group.
constexpr const char* kPrefix = "diskwright-cli: ";

// Names the marked rows of groups whose every row is marked: nothing to link
// them to. True when there were none.
bool nameGroupsWithoutKeptCopy(const ResultList& copies, const LinkPlan& plan, std::ostream& err)
{
    // planLinks left no group with every row marked, so every marked copy has an unmarked row to
    // link to and nothing is printed.
    if (plan.withoutKeptCopy.empty())
        return true;
    err << kPrefix << "отмечены все копии, группа не тронута:\n";
    for (std::size_t index : plan.withoutKeptCopy)
        err << "  " << escapedLine(copies.row(index).path) << '\n';
    return false;
}

}  // namespace

bool runLinkAction(const CliOptions& options, ResultSet& results, const KindList& kinds,
                   const ActionConsole& console)
{
    std::ostream& err = console.err;
    // Links are made only between rows of one duplicate group, so without the duplicates list
    // among the shown kinds the action refuses outright and reports failure.
    if (std::find(kinds.begin(), kinds.end(), ResultKind::Duplicates) == kinds.end()) {
        err << kPrefix << "--hardlink и --reflink действуют только на список одинаковых файлов.\n";
        return false;
    }
    const LinkMethod method = options.action == RowAction::HardLink ? LinkMethod::HardLink
                                                                    : LinkMethod::SharedData;
    ResultList& copies = results.list(ResultKind::Duplicates);
    // The plan is made before any question: plan.rows and plan.withoutKeptCopy hold indices into
    // copies as it stands now, and bytesToFree is what the question and the plan lines quote.
    const LinkPlan plan = planLinks(copies, method);
    // Nothing to link: any groups with every row marked are still named, and the result is false
    // only when there were some.
    if (plan.rows.empty()) {
        const bool ok = nameGroupsWithoutKeptCopy(copies, plan, err);
        err << kPrefix << "отмеченных копий нет, ничего не сделано.\n";
        return ok;
    }
    const char* verb = method == LinkMethod::HardLink ? "жёсткая ссылка: " : "общие данные: ";
    auto printPlan = [&] {
        for (std::size_t index : plan.rows)
            err << verb << escapedLine(copies.row(index).path) << '\n';
        err << "Освободится: " << FormatSize(plan.bytesToFree) << '\n';
    };
    // A dry run names refused groups and prints the plan, but never asks and never touches a file;
    // it succeeds only when no group was refused.
    if (options.dryRun) {
        const bool ok = nameGroupsWithoutKeptCopy(copies, plan, err);
        printPlan();
        return ok;
    }
    const std::string ask = linkQuestion(method, plan.rows.size(), plan.bytesToFree);
    if (!options.assumeYes) {
        if (!console.inputIsTerminal) {
            err << kPrefix << "нет терминала, чтобы спросить «" << ask
                << "»: ничего не сделано. Без вопроса действует --yes.\n";
            return false;
        }
        printPlan();
        if (!askYes(ask, console.in, err)) {
            err << kPrefix << "ничего не сделано.\n";
            return false;
        }
    }

    TerminalPrompts prompts(false);
    prompts.progress().setTitle(method == LinkMethod::HardLink ? text::HardLinkCaption
                                                               : text::ShareDataCaption);
    LinkReport report;
    {
        // The interrupt guard covers only the linking, so an interrupt cancels through the
        // progress, and prompts.finish() runs before the report is printed.
        InterruptCancels interrupt(prompts.progress());
        report = linkCopies(copies, method, prompts.progress());
        prompts.finish();
    }
    if (report.cancelled)
        err << kPrefix << "прервано.\n";
    for (const LinkLeft& left : report.left)
        err << kPrefix << whyLeftText(left.why) << escapedLine(left.path) << '\n';
    err << linkDoneText(method, report) << '\n';
    // Success needs both an uncancelled run and no path left behind; each left path was named
    // above with its reason.
    return !report.cancelled && report.left.empty();
}

}  // namespace dw::cli
