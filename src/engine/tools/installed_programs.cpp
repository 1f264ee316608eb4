/*
 * Builds the list of installed programs that can be uninstalled and the command that removes each
 * one. Desktop entries from scanDesktopEntries are filtered and passed to an OriginLookup.
 * SystemOriginLookup maps each entry to a flatpak or snap removal, or asks dpkg which Debian
 * package owns its file. Every name is validated before it goes into a command, and entries
 * without a command are dropped. removalPlan simulates an apt removal to show its consequences.
 * removeProgramEntry hides or deletes a listed entry, and commandText renders a command as
 * shell-quoted text.
 */
#include "engine/tools/installed_programs.h"

#include "platform/processes.h"

#include <QString>

#include <unistd.h>

#include <algorithm>
#include <sstream>

namespace dw {

namespace {

// Path fragments that mark a desktop file as exported by flatpak or installed by snapd.
constexpr std::string_view kFlatpakExports = "/flatpak/exports/share/applications/";
constexpr std::string_view kSnapFolder = "/var/lib/snapd/desktop/applications/";

std::string fileStem(const std::string& path)
{
    // With no '/', rfind gives npos and npos + 1 is 0, so the whole string is used. A name that is
    // only ".desktop" keeps its suffix.
    std::string name = path.substr(path.rfind('/') + 1);
    const std::string suffix = ".desktop";
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        name.resize(name.size() - suffix.size());
    return name;
}

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

bool isLowerOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

CommandLine flatpakCommand(const std::string& id)
{
    // An invalid id gives an empty command, which installedPrograms drops. "--" ends the options
    // before the id.
    return isValidFlatpakId(id) ? CommandLine{"flatpak", "uninstall", "-y", "--", id} : CommandLine{};
}

CommandLine snapCommand(const std::string& name)
{
    return isValidSnapName(name) ? CommandLine{"snap", "remove", "--", name} : CommandLine{};
}

}  // namespace

bool isValidFlatpakId(std::string_view id)
{
    // An id has at most 255 characters and at least three dot-separated parts. Each part is
    // non-empty, starts with neither a digit nor '-', and holds only letters, digits, '_' and '-'.
    // "org.example.App" passes; "org.example" and "a..b.c" fail.
    if (id.empty() || id.size() > 255)
        return false;
    std::size_t parts = 0;
    std::size_t start = 0;
    // end is clamped to the size, so the last part ends the loop with start at size + 1. A
    // trailing dot leaves an empty last part and fails.
    while (start <= id.size()) {
        const std::size_t end = std::min(id.find('.', start), id.size());
        const std::string_view part = id.substr(start, end - start);
        if (part.empty() || isDigit(part[0]) || part[0] == '-')
            return false;
        for (char c : part)
            if (!isLetter(c) && !isDigit(c) && c != '_' && c != '-')
                return false;
        ++parts;
        start = end + 1;
    }
    return parts >= 3;
}

bool isValidSnapName(std::string_view name)
{
    const std::size_t underscore = name.find('_');
    // An optional instance key follows the first '_' and has 1–10 lowercase letters or digits, as
    // in "foo_test".
    if (underscore != std::string_view::npos) {
        const std::string_view instance = name.substr(underscore + 1);
        if (instance.empty() || instance.size() > 10 ||
            !std::all_of(instance.begin(), instance.end(), isLowerOrDigit))
            return false;
        name = name.substr(0, underscore);
    }
    // The name itself is 1–40 lowercase letters, digits and hyphens. It has no hyphen at either
    // end, no "--", and at least one letter, so "2048" fails.
    if (name.empty() || name.size() > 40 || name.front() == '-' || name.back() == '-' ||
        name.find("--") != std::string_view::npos)
        return false;
    bool letter = false;
    for (char c : name) {
        if (!isLowerOrDigit(c) && c != '-')
            return false;
        letter = letter || (c >= 'a' && c <= 'z');
    }
    return letter;
}

bool isValidDebianPackage(std::string_view name)
{
    // dpkg names a multi-arch package with its architecture: "libfoo:amd64".
    if (const std::size_t colon = name.find(':'); colon != std::string_view::npos) {
        const std::string_view architecture = name.substr(colon + 1);
        if (architecture.empty() || !std::all_of(architecture.begin(), architecture.end(),
                                                 [](char c) { return isLowerOrDigit(c) || c == '-'; }))
            return false;
        name = name.substr(0, colon);
    }
    // The package name needs at least two characters, the first a lowercase letter or digit, the
    // rest also allowing '+', '.' and '-'.
    if (name.size() < 2 || !isLowerOrDigit(name[0]))
        return false;
    return std::all_of(name.begin() + 1, name.end(),
                       [](char c) { return isLowerOrDigit(c) || c == '+' || c == '.' || c == '-'; });
}

std::vector<std::string> aptRemovals(const std::string& output)
{
    std::vector<std::string> removals;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("Remv ", 0) == 0)
            removals.push_back(withoutControlCharacters(line));
    return removals;
}

std::string withoutControlCharacters(std::string_view name)
{
    std::string shown;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        // C0 controls and DEL are dropped one byte at a time; other bytes, including multibyte
        // UTF-8, pass through.
        if (c < 0x20 || c == 0x7f)
            continue;
        // C1 controls are U+0080..U+009F: 0xC2 0x80..0x9F in UTF-8.
        if (c == 0xc2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(name[i + 1]) <= 0x9f) {
            ++i;
            continue;
        }
        shown.push_back(name[i]);
    }
    return shown;
}

std::vector<std::string> packagesFromDpkgOutput(const std::string& output, const std::vector<std::string>& paths)
{
    std::vector<std::string> packages(paths.size());
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        // dpkg's diversion lines also end in ": path" and would otherwise be taken for an owner.
        if (line.rfind("diversion by ", 0) == 0)
            continue;
        for (std::size_t i = 0; i < paths.size(); ++i) {
            const std::string tail = ": " + paths[i];
            // Each path takes only its first matching line. The line must end in ": path" with
            // something before it.
            if (!packages[i].empty() || line.size() <= tail.size() ||
                line.compare(line.size() - tail.size(), tail.size(), tail) != 0)
                continue;
            std::string owners = line.substr(0, line.size() - tail.size());
            // "libfoo:amd64, libbar: /usr/x" gives "libfoo:amd64": only the first owner is used.
            packages[i] = owners.substr(0, owners.find(','));
        }
    }
    return packages;
}

std::vector<CommandLine> SystemOriginLookup::uninstallCommands(const std::vector<platform::DesktopEntry>& entries)
{
    std::vector<CommandLine> commands(entries.size());
    std::vector<std::string> packagePaths;
    std::vector<std::size_t> packageEntries;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const platform::DesktopEntry& entry = entries[i];
        const std::string& system = entry.systemPath.empty() ? entry.path : entry.systemPath;
        // Checked in order: explicit flatpak id, flatpak export path, snap name, snap folder. Only
        // entries with a system path fall through to the package lookup.
        if (!entry.flatpakId.empty())
            commands[i] = flatpakCommand(entry.flatpakId);
        else if (contains(system, kFlatpakExports))
            commands[i] = flatpakCommand(fileStem(system));
        else if (!entry.snapName.empty())
            commands[i] = snapCommand(entry.snapName);
        else if (contains(system, kSnapFolder))
            commands[i] = snapCommand(fileStem(system).substr(0, fileStem(system).find('_')));
        else if (!entry.systemPath.empty()) {
            packagePaths.push_back(entry.systemPath);
            packageEntries.push_back(i);
        }
    }
    if (packagePaths.empty())
        return commands;
    // One dpkg call covers every path; packageEntries maps each answer back to its entry.
    CommandLine query = {"dpkg", "-S"};
    query.insert(query.end(), packagePaths.begin(), packagePaths.end());
    // dpkg fails for paths it does not know but still names the others.
    std::optional<platform::CapturedRun> run = platform::runAndCapture(query);
    // When dpkg cannot be run, the package entries keep empty commands and are dropped later.
    if (!run)
        return commands;
    const std::vector<std::string> packages = packagesFromDpkgOutput(run->output, packagePaths);
    for (std::size_t k = 0; k < packages.size(); ++k)
        if (isValidDebianPackage(packages[k]))
            commands[packageEntries[k]] = {"pkexec", "apt-get", "remove", "-y", "--", packages[k]};
    return commands;
}

std::optional<std::vector<std::string>> SystemOriginLookup::removalPlan(const CommandLine& command)
{
    // Only the command this lookup made: pkexec apt-get remove -y -- PACKAGE.
    if (command.size() != 6 || command[1] != "apt-get" || command[2] != "remove" || command[4] != "--")
        return std::nullopt;
    // apt-get -s only simulates, so this runs without pkexec and changes nothing.
    std::optional<platform::CapturedRun> run = platform::runAndCapture({"apt-get", "-s", "remove", "--", command[5]});
    if (!run || run->exitCode != 0)
        return std::vector<std::string>{};  // apt refused: the plan is not known
    return aptRemovals(run->output);
}

std::vector<UninstallEntry> installedPrograms(const platform::ApplicationFolders& folders, OriginLookup& lookup)
{
    std::vector<platform::DesktopEntry> visible;
    for (platform::DesktopEntry& entry : platform::scanDesktopEntries(folders))
        if (!entry.hidden && !entry.noDisplay)
            visible.push_back(std::move(entry));
    std::vector<CommandLine> commands = lookup.uninstallCommands(visible);
    std::vector<UninstallEntry> programs;
    // Bounded by both sizes in case a lookup returns fewer commands than entries.
    for (std::size_t i = 0; i < visible.size() && i < commands.size(); ++i) {
        if (commands[i].empty())
            continue;
        UninstallEntry program;
        // The display name is read before the entry is moved out.
        program.displayName = withoutControlCharacters(visible[i].displayName());
        program.entry = std::move(visible[i]);
        program.uninstallCommand = std::move(commands[i]);
        programs.push_back(std::move(program));
    }
    // The stable sort keeps scan order for names equal apart from case; QString handles case
    // beyond ASCII.
    std::stable_sort(programs.begin(), programs.end(), [](const UninstallEntry& a, const UninstallEntry& b) {
        return QString::fromStdString(a.displayName).compare(QString::fromStdString(b.displayName),
                                                             Qt::CaseInsensitive) < 0;
    });
    return programs;
}

bool entryStillListed(const std::string& id, const platform::ApplicationFolders& folders)
{
    // The first entry with this id decides; later ones with the same id are not looked at.
    for (const platform::DesktopEntry& entry : platform::scanDesktopEntries(folders))
        if (entry.id == id)
            return !entry.hidden && !entry.noDisplay;
    return false;
}

bool removeProgramEntry(const platform::DesktopEntry& entry, const platform::ApplicationFolders& folders)
{
    // A file only the user has is deleted; an entry the system provides gets a hidden override
    // instead.
    if (entry.userEntry && entry.systemPath.empty())
        return ::unlink(entry.path.c_str()) == 0;
    return platform::writeHiddenOverride(entry, folders);
}

std::string commandText(const CommandLine& command)
{
    std::string text;
    for (const std::string& word : command) {
        if (!text.empty())
            text.push_back(' ');
        // A non-empty word without a blank, quote, backslash, '$' or backtick is written as it is;
        // others are single-quoted. An embedded quote becomes '\'', so "it's" is written as
        // 'it'\''s'.
        if (!word.empty() && word.find_first_of(" \t'\"\\$`") == std::string::npos) {
            text += word;
            continue;
        }
        text.push_back('\'');
        for (char c : word) {
            if (c == '\'')
                text += "'\\''";
            else
                text.push_back(c);
        }
        text.push_back('\'');
    }
    return text;
}

}  // namespace dw
