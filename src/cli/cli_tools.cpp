// The tool options of diskwright-cli: the temporary-files, installed-programs,
// Trash and system-information pages, sharing their engine.
#include "cli/cli_tools.h"

#include "cli/terminal_progress.h"
#include "engine/results/result_list.h"
#include "engine/operations/operation_texts.h"
#include "engine/texts.h"
#include "engine/tools/cleanup_targets.h"
#include "engine/tools/drive_info.h"
#include "engine/tools/installed_programs.h"
#include "engine/tools/os_version.h"
#include "engine/tools/own_folders.h"
#include "engine/tools/processor_info.h"
#include "engine/tools/temp_cleaning.h"
#include "engine/tools/trash_emptying.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iomanip>
#include <iostream>

namespace dw::cli {

namespace {

// The one question was asked before the delete starts; the engine's own
// confirmation is that answer, and nothing else is asked.
class ConfirmedPrompts final : public OperationPrompts {
public:
    explicit ConfirmedPrompts(Progress& progress) : progress_(progress) {}
    // True without asking, because confirmed() put the one question before removeCollected
    // started.
    bool confirmPermanentDelete(std::size_t, std::uint64_t) override { return true; }
    bool confirmMoveToTrash(std::size_t, std::uint64_t) override { return true; }
    // Answers no to removing every copy of a group.
    bool confirmDeleteAllCopies() override { return false; }
    // SkipAll answers every later path without Trash too, so nothing reaches the terminal mid-run.
    NoTrash askDeleteWithoutTrash(const std::string&) override { return NoTrash::SkipAll; }
    Conflict askReplace(const std::string&, const std::string&) override { return Conflict::SkipAll; }
    // A transfer gets no target folder, so it cannot proceed.
    std::optional<std::string> chooseFolder(Transfer) override { return std::nullopt; }
    Progress& progress() override { return progress_; }

private:
    Progress& progress_;
};

// Runs one destructive job with a terminal progress line. Ctrl+C or SIGTERM
// stops it between two steps (a step under way is finished, so no entry is
// left half done); interruptingSignal() then says which came.
template <typename Job>
auto guarded(Job job)
{
    // `interrupt` is declared after `progress` so it is destroyed first: handlers go back to
    // default and the global pointer is cleared before the progress object it points to is gone.
    TerminalProgress progress(::isatty(STDERR_FILENO) != 0);
    InterruptCancels interrupt(progress);
    auto result = job(progress);
    // Stops the drawing thread and erases the line before the caller prints its own messages.
    progress.finish();
    return result;
}

// The exit status of a run a signal stopped, said on the terminal.
int interrupted(const char* whatStays)
{
    std::cerr << "diskwright-cli: прервано; " << whatStays << '\n';
    // For example SIGINT (2) gives 130 and SIGTERM (15) gives 143.
    return 128 + interruptingSignal();
}

// A question of the texts with its "%d" count.
std::string formatted(const char* format, std::size_t count)
{
    char text[512];
    // %d takes an int, so counts above INT_MAX are clamped; a text longer than 511 bytes is cut by
    // snprintf.
    std::snprintf(text, sizeof text, format, static_cast<int>(std::min<std::size_t>(count, INT_MAX)));
    return text;
}

// One question on the terminal, or `yes` when there is none to ask.
bool confirmed(const std::string& question, bool yes)
{
    // --yes skips the question and the terminal check alike.
    if (yes)
        return true;
    // With stdin not a terminal no answer can be read, so deleting is refused unless --yes was
    // given.
    if (::isatty(STDIN_FILENO) == 0) {
        std::cerr << "diskwright-cli: без терминала удаление выполняется только с параметром --yes.\n";
        return false;
    }
    std::cerr << question << " [д/н] " << std::flush;
    std::string answer;
    // The whole line must match one of the listed words: "Yes", "ДА" or "y " with a trailing space
    // answer no, and end of input leaves the answer empty, which is no.
    std::getline(std::cin, answer);
    return answer == "д" || answer == "да" || answer == "Д" || answer == "Да" || answer == "y" || answer == "Y" ||
           answer == "yes";
}

std::string normalFolder(const std::string& folder)
{
    std::error_code error;
    // An absolute, normalised path without trailing '/': from /home/u, "tmp/./x/" becomes
    // "/home/u/tmp/x/" and then "/home/u/tmp/x"; "/" stays "/" because one character is always
    // kept.
    std::string path = std::filesystem::absolute(folder, error).lexically_normal().string();
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

void printSystemInfo()
{
    std::cout << text::OsLabel << ' ' << operatingSystemText() << '\n';
    ProcessorInfo processor = identifyThisProcessor();
    // The clock is measured on the same record before its speed text is printed below.
    measureThisProcessorClock(processor, nullptr);
    std::cout << text::ProcessorLabel << ' ' << processor.name << ' ' << processor.speedText << '\n';
    for (const FixedDrive& drive : fixedDrives()) {
        std::cout << '\n' << drive.mountPoint;
        if (!drive.device.empty())
            std::cout << " (" << drive.device << ')';
        std::cout << '\n';
        const std::optional<DriveFigures> figures = driveFigures(drive);
        // A drive whose figures cannot be read shows only its mount point and device.
        if (!figures)
            continue;
        // `scaled` is optional: the three byte rows add it in parentheses, the count rows print
        // the bare number.
        auto line = [](const char* caption, const std::string& value, const std::string& scaled = {}) {
            std::cout << "  " << caption << ' ' << value;
            if (!scaled.empty())
                std::cout << " (" << scaled << ')';
            std::cout << '\n';
        };
        line(text::UsedLabel, groupedBytes(figures->used), scaledBytes(figures->used));
        line(text::FreeLabel, groupedBytes(figures->free), scaledBytes(figures->free));
        line(text::CapacityLabel, groupedBytes(figures->capacity), scaledBytes(figures->capacity));
        line(text::SectorsPerClusterLabel, std::to_string(figures->sectorsPerCluster));
        line(text::BytesPerSectorLabel, std::to_string(figures->bytesPerSector));
        line(text::FreeClustersLabel, std::to_string(figures->freeClusters));
        line(text::ClusterSizeLabel, bytesText(figures->clusterSize));
    }
}

void printTempFiles(const std::vector<CleanupTarget>& rows)
{
    // folders and folderSizes are read by the same index, one tab-separated line per folder under
    // its target's name.
    for (const CleanupTarget& row : rows)
        for (std::size_t i = 0; i < row.folders.size(); ++i)
            std::cout << row.name << '\t' << row.folders[i] << '\t' << FormatSize(row.folderSizes[i], 3) << '\n';
}

void printPrograms()
{
    SystemOriginLookup lookup;
    // One tab-separated line per program: display name, then its uninstall command as text.
    for (const UninstallEntry& program : installedPrograms(platform::ApplicationFolders::fromEnvironment(), lookup))
        std::cout << program.displayName << '\t' << commandText(program.uninstallCommand) << '\n';
}

int cleanTemp(const std::vector<CleanupTarget>& rows, const std::vector<std::string>& named, bool yes)
{
    std::vector<std::string> folders;
    for (const std::string& name : named) {
        // Named through a link as the rows were found: the same real folder.
        const std::string folder = resolvedOwnFolder(normalFolder(name), ::geteuid());
        // An exact string match against the listed folders, so the name must resolve to the very
        // path the listing shows.
        const bool known = std::any_of(rows.begin(), rows.end(), [&](const CleanupTarget& row) {
            return std::find(row.folders.begin(), row.folders.end(), folder) != row.folders.end();
        });
        if (!known) {
            std::cerr << "diskwright-cli: " << name
                      << ": это не папка временных файлов (их список: diskwright-cli --temp-files).\n";
            // Exit 2 at the first unknown name, before anything is collected, asked or removed.
            return 2;
        }
        folders.push_back(folder);
    }
    // Entries of all named folders are collected together, so one question covers the whole count.
    const std::vector<CollectedEntry> entries = collectTargets(folders, CollectRules::forCurrentUser());
    if (entries.empty()) {
        std::cerr << "diskwright-cli: удалять нечего.\n";
        return 0;
    }
    // A "no" or a missing terminal gives exit 1 with nothing removed.
    if (!confirmed(formatted(text::DeleteConfirm, entries.size()), yes))
        return 1;
    const OperationReport report = guarded([&](Progress& progress) {
        ConfirmedPrompts prompts(progress);
        // The ages are judged again when each entry goes, by the clock of then.
        return removeCollected(entries, CollectRules::forCurrentUser(), TempDisposal::Delete, prompts);
    });
    // Read after guarded() returns, so it covers a signal that came at any point of the removal.
    const bool stopped = interruptingSignal() != 0;
    // What a stop left untouched is not a failure.
    for (const std::string& path : report.left)
        if (!stopped)
            std::cerr << "diskwright-cli: не удалось удалить: " << path << '\n';
    std::cerr << "diskwright-cli: удалено объектов: " << report.done << ".\n";
    if (stopped)
        return interrupted("остальное не тронуто.");
    // 0 when every collected entry went, 1 when some remain.
    return report.left.empty() ? 0 : 1;
}

int emptyTrash(bool yes)
{
    // The same folder list serves the tidy, the listing and the emptying, so all three see the
    // same Trash folders.
    const std::vector<std::string> folders = currentUserTrashFolders();
    // What a run cut short by a kill left goes first, so the count is true.
    guarded([&](Progress&) { return tidyTrashFolders(folders, std::time(nullptr)); });
    // A stop during the tidy ends the run before any question.
    if (interruptingSignal() != 0)
        return interrupted("корзина не тронута.");
    // What the question counts is all that goes: items trashed while it waits stay.
    const TrashContents contents = listTrashContents(folders);
    // `contents` is the exact set emptied below, so the number asked matches what goes.
    const std::size_t items = contents.items;
    if (items == 0) {
        std::cerr << "diskwright-cli: " << text::TrashIsEmpty << '\n';
        return 0;
    }
    // Declined or no terminal without --yes: exit 1 and the Trash keeps everything.
    if (!confirmed(formatted(text::EmptyTrashQuestion, items), yes))
        return 1;
    const TrashEmptyingReport report =
        guarded([&](Progress& progress) { return emptyTrash(contents, &progress); });
    if (report.left > 0)
        std::cerr << "diskwright-cli: не удалось удалить из корзины объектов: " << report.left << ".\n";
    // Freed space is reported even after a stop, before the interrupted exit.
    std::cerr << freedText(report.freedBytes) << '\n';
    if (interruptingSignal() != 0)
        return interrupted("остальное осталось в корзине.");
    return report.left > 0 ? 1 : 0;
}

}  // namespace

bool parseToolOption(const std::string& arg, ToolOptions& tools)
{
    // Each flag only sets its field, so several tool options combine in one run; false tells the
    // caller the argument is not a tool option.
    if (arg == "--system-info")
        tools.systemInfo = true;
    else if (arg == "--temp-files")
        tools.tempFiles = true;
    else if (arg == "--clean-temp")
        tools.cleanTemp = true;
    else if (arg == "--programs")
        tools.programs = true;
    else if (arg == "--empty-trash")
        tools.emptyTrash = true;
    else
        return false;
    return true;
}

std::string toolsUsageText()
{
    return "\n"
           "Инструменты (вместо поиска):\n"
           "  --system-info         операционная система, процессор с частотой и диски\n"
           "  --temp-files          папки временных файлов: название, папка, размер\n"
           "  --clean-temp ПАПКА... удалить содержимое названных папок временных файлов\n"
           "                        (скрытые, чужие и изменённые за последние сутки\n"
           "                        объекты остаются)\n"
           "  --programs            установленные программы: название и команда удаления\n"
           "  --empty-trash         очистить все корзины пользователя\n"
           "  --yes                 удалять без вопроса (без терминала обязателен)\n";
}

int runTools(const ToolOptions& tools, const std::vector<std::string>& folders, bool yes)
{
    // The listings come first and the deleting jobs last, so output is printed before any
    // question.
    int exitCode = 0;
    if (tools.systemInfo)
        printSystemInfo();
    std::vector<CleanupTarget> rows;
    // Found once and shared, so --clean-temp checks its names against the same rows --temp-files
    // prints.
    if (tools.tempFiles || tools.cleanTemp)
        rows = cleanupTargets(CleanupEnvironment::fromProcess(), tools.tempFiles);
    if (tools.tempFiles)
        printTempFiles(rows);
    if (tools.programs)
        printPrograms();
    // Listings on stdout are flushed before the questions and messages of the deleting jobs appear
    // on stderr.
    std::cout.flush();
    if (tools.cleanTemp)
        exitCode = std::max(exitCode, cleanTemp(rows, folders, yes));
    // A stop (128 + the signal) ends the run there.
    if (tools.emptyTrash && exitCode != 2 && exitCode < 128)
        exitCode = std::max(exitCode, emptyTrash(yes));
    return exitCode;
}

}  // namespace dw::cli
