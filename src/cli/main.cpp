// diskwright-cli: the search engine of Diskwright in a terminal.
#include "cli/cli_actions.h"
#include "cli/cli_options.h"
#include "cli/cli_output.h"
#include "cli/cli_paths.h"
#include "cli/cli_space.h"
#include "cli/terminal_progress.h"
#include "engine/results/result_set.h"
#include "engine/results/session_file.h"
#include "engine/results/type_description.h"
#include "engine/search/folder_walker.h"
#include "engine/search/search_driver.h"
#include "engine/settings/search_settings.h"
#include "engine/texts.h"
#include "platform/qsettings_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <iostream>

using namespace dw;

namespace {

// stat follows links; the folder needs read and search permission to be listed and entered.
bool isReadableFolder(const std::string& folder)
{
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(folder.c_str(), R_OK | X_OK) == 0;
}

// `keptFolders` are the run's --keep-in folders, already resolved.
void applyOptions(const cli::CliOptions& options, const std::vector<std::string>& keptFolders,
                  SearchSettings& settings)
{
    // Each option overrides only its own setting; anything not given keeps the loaded value.
    if (options.mode)
        settings.fundDuplicatesMode = *options.mode;
    if (options.duplicateFolders)
        settings.findDuplicateFolders = true;
    // With both --larger and --smaller, --larger wins: lessThen 0 with its size.
    if (options.sizeGiven()) {
        settings.findFiles = options.empty;
        settings.findEmptyFolders = options.emptyFolders;
        settings.bySize = options.larger || options.smaller;
        if (options.larger) {
            settings.lessThen = 0;
            settings.size = *options.larger;
        } else if (options.smaller) {
            settings.lessThen = 1;
            settings.size = *options.smaller;
        }
    }
    // --days wins over --months when both are given.
    if (options.days) {
        settings.byDays = true;
        settings.days = *options.days;
    } else if (options.months) {
        settings.byDays = false;
        settings.months = *options.months;
    }
    if (options.masks) {
        // The stored masks are replaced by one entry named diskwright-cli; rebuildPatterns must
        // follow, or the old patterns would still match.
        settings.masks = {"diskwright-cli\t" + *options.masks};
        settings.rebuildPatterns();
    }
    for (const std::string& exclude : options.excludes) {
        // One --exclude folder applies to the duplicates, mask and old searches alike.
        std::string folder = cli::absoluteFolder(exclude);
        for (auto* list : {&settings.duplicatesExcludeDirs, &settings.maskExcludeDirs, &settings.oldExcludeDirs})
            list->push_back(folder);
    }
    // Rows carry the scope's resolved paths; a kept folder named through a link matches them too.
    settings.keepInDirs = resolvedExclusions(settings.keepInDirs);
    // The run's kept folders are appended after the stored ones are resolved, being resolved
    // already.
    settings.keepInDirs.insert(settings.keepInDirs.end(), keptFolders.begin(), keptFolders.end());
    if (options.securityLevel)
        settings.securityLevel = *options.securityLevel;
    if (options.noCache)
        settings.useCache = false;
    if (options.hidden)
        settings.searchHidden = true;
}

// Runs one long job with a terminal progress line; Ctrl+C (or SIGTERM)
// cancels it, and the run then ends with interruptedExit().
template <typename Job>
auto runJob(Job job)
{
    // The same shape as guarded() in the tool options: progress line, interrupt guard, and the
    // line cleared before the caller prints.
    cli::TerminalProgress progress(::isatty(STDERR_FILENO) != 0);
    cli::InterruptCancels interrupt(progress);
    auto result = job(progress);
    progress.finish();
    return result;
}

// Prints the message of a failed session job; false when it did not complete.
bool reportSession(SessionStatus status, const std::string& path)
{
    // Ok is silent; a cancel gets a short note and any other failure the engine's message.
    if (status == SessionStatus::Ok)
        return true;
    if (status == SessionStatus::Cancelled)
        std::cerr << "diskwright-cli: " << path << ": прервано.\n";
    else
        std::cerr << "diskwright-cli: " << path << ": " << sessionMessage(status) << '\n';
    return false;
}

// A run stopped by Ctrl+C or SIGTERM prints no lists, which would look like
// the whole result, and exits with 128 + the signal, as shells do.
int interruptedExit()
{
    // Printed on stderr so stdout stays empty.
    std::cerr << "diskwright-cli: " << text::InterruptedNothingPrinted << '\n';
    return 128 + cli::interruptingSignal();
}

}  // namespace

int main(int argc, char** argv)
{
    // argv[0], the program name, is left out.
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto parsed = cli::parseCommandLine(args, error);
    if (!parsed) {
        std::cerr << "diskwright-cli: " << error << "\nСправка: diskwright-cli --help\n";
        // Exit 2 for a malformed command line, as for the other usage errors below.
        return 2;
    }
    const cli::CliOptions& options = *parsed;
    if (options.help) {
        std::cout << cli::usageText();
        return 0;
    }
    if (options.version) {
        std::cout << "diskwright-cli " << DW_VERSION << '\n';
        return 0;
    }
    std::vector<std::string> keptFolders;
    // Kept folders are resolved before the tool options run, so a bad --keep-in stops every mode
    // with exit 2.
    if (!cli::resolveKeptFolders(options.keepIn, keptFolders, error)) {
        std::cerr << "diskwright-cli: " << error << '\n';
        return 2;
    }
    // The tool options take precedence over --space, and both over a search; neither loads the
    // search settings.
    if (options.tools.any())
        return cli::runTools(options.tools, options.folders, options.assumeYes);
    if (options.space)
        return cli::runSpace(options);

    SearchSettings settings;
    if (options.settingsFile) {
        struct stat st {};
        // A missing or non-regular settings file ends the run with exit 2 instead of running with
        // default settings.
        if (::stat(options.settingsFile->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            std::cerr << "diskwright-cli: файл настроек не найден: " << *options.settingsFile << '\n';
            return 2;
        }
        auto store = platform::QSettingsStore::fromIniFile(*options.settingsFile);
        settings.load(store);
    } else {
        auto store = platform::QSettingsStore::forUser("diskwright");
        settings.load(store);
    }
    // The stored exclusions, before --exclude adds the run's own.
    const SearchSettings stored = settings;
    applyOptions(options, keptFolders, settings);
    useRussianLocale();

    // A warning only: with --load-session the named folders are ignored.
    if (options.loadSession && !options.folders.empty())
        std::cerr << "diskwright-cli: папки не просматриваются: списки берутся из файла результатов\n";

    int exitCode = 0;
    SearchRequest request;
    // An unreadable folder sets exit 1 but the others are still searched; with a session file no
    // folder is walked.
    for (const std::string& folder : options.loadSession ? std::vector<std::string>() : options.folders) {
        std::string absolute = cli::absoluteFolder(folder);
        if (!isReadableFolder(absolute)) {
            std::cerr << "diskwright-cli: не удалось прочитать папку: " << folder << '\n';
            exitCode = 1;
            continue;
        }
        request.scope.push_back(absolute);
    }
    // No kind option given means all four kinds.
    bool all = !options.anyKind();
    request.duplicates = all || options.duplicates;
    request.bySize = all || options.size;
    request.byMask = all || options.mask;
    request.old = all || options.old;
    request.subfolders = !options.noSubfolders;

    // The order here, mask, size, duplicates, old, is the order the lists are marked and printed
    // in.
    cli::KindList kinds;
    if (request.byMask)
        kinds.push_back(ResultKind::ByMask);
    if (request.bySize)
        kinds.push_back(ResultKind::BySize);
    if (request.duplicates)
        kinds.push_back(ResultKind::Duplicates);
    if (request.old)
        kinds.push_back(ResultKind::Old);

    ResultSet results(settings.view);
    SearchStatistics stats;
    // Only complete lists replace a session file: a cut-short search or
    // load would overwrite a good file with part of it.
    bool complete = true;
    if (options.loadSession) {
        SessionStatus status = runJob([&](Progress& progress) {
            return loadSession(*options.loadSession, results, progress, {}, settings.securityLevel != 0);
        });
        if (!reportSession(status, *options.loadSession))
            exitCode = 1;
        // Only an unopened file returns at once; a file read in part still gets its lists printed,
        // but they count as incomplete.
        if (status == SessionStatus::CannotOpen)
            return exitCode;  // nothing was read, nothing to print or save
        complete = status == SessionStatus::Ok;
    } else {
        // `stored` is passed, so only the settings' exclusions are shown, not the run's --exclude
        // folders.
        cli::printSettingsExclusions(std::cerr, exclusionsMeetingScope(stored, request));
        stats = runJob([&](Progress& progress) {
            SearchDriver driver(settings, progress, results);
            return driver.runSearch(request);
        });
        for (const std::string& folder : stats.unreadableScope) {
            std::cerr << "diskwright-cli: не удалось прочитать папку: " << folder << '\n';
            exitCode = 1;
        }
        // A cancelled search leaves incomplete lists, which block any action and any saved session
        // below.
        complete = !stats.cancelled;
        if (cli::interruptingSignal() != 0)
            std::cerr << "diskwright-cli: " << text::SearchInterrupted << '\n';
    }
    if (cli::interruptingSignal() != 0)
        return interruptedExit();  // nothing is marked, acted on or saved
    // Marks are applied before the action, which acts on what they select.
    cli::applyMarks(options, settings.keepInDirs, results, kinds);
    if (options.action != cli::RowAction::None) {
        if (!complete) {
            // Never act on lists cut short: a group may be missing copies.
            std::cerr << "diskwright-cli: списки неполные, ничего не удалено.\n";
            exitCode = 1;
        } else if (!cli::runRowAction(options, settings, results, kinds,
                                      {std::cin, ::isatty(STDIN_FILENO) != 0, std::cerr})) {
            exitCode = 1;
        }
    }
    // An incomplete result is never saved, and the run ends with 1.
    if (options.saveSession && !complete) {
        std::cerr << "diskwright-cli: " << *options.saveSession << ": не записан, списки неполные.\n";
        exitCode = 1;
    } else if (options.saveSession) {
        SessionStatus status = runJob([&](Progress& progress) {
            return saveSession(*options.saveSession, results, progress);
        });
        if (!reportSession(status, *options.saveSession))
            exitCode = 1;
    }

    // A signal that came during the action or the save also suppresses the lists.
    if (cli::interruptingSignal() != 0)
        return interruptedExit();
    std::ios::sync_with_stdio(false);
    switch (options.format) {
    case cli::OutputFormat::Text:
        cli::printText(std::cout, results, kinds);
        break;
    case cli::OutputFormat::Fdupes:
        cli::printFdupes(std::cout, results, options.nullSeparated);
        break;
    case cli::OutputFormat::Json:
        cli::printJson(std::cout, results, kinds, stats);
        break;
    }
    std::cout.flush();
    // Statistics come from a search; a loaded session has none to show.
    if (!options.loadSession)
        cli::printStatistics(std::cerr, stats);
    // A failed write to stdout, such as a closed pipe, turns into exit 1.
    if (!std::cout)
        return 1;
    return exitCode;
}
