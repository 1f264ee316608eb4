/*
 * Finds application desktop entries and hides one for the user. fromEnvironment lists the user's
 * folder, then the system ones. scanDesktopEntries walks them in that order with collectFolder, so
 * the first readable file for an id wins and later ones only fill in systemPath. Files are read
 * whole by readText and parsed by parseDesktopEntry. writeHiddenOverride rewrites the winning file
 * with withHiddenKey, writes it under a fresh temporary name in the user's folder and renames it
 * over the id.
 */
#include "platform/desktop_entries.h"

#include "platform/safe_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

namespace dw::platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* kMainGroup = "[Desktop Entry]";

std::string environmentFolder(const char* name)
{
    const char* value = std::getenv(name);
    // Only absolute values count; unset, empty or relative gives "", which the caller replaces
    // with its default.
    return value && value[0] == '/' ? std::string(value) : std::string();
}

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The escapes a desktop entry's string values may hold.
std::string unescaped(const std::string& value)
{
    std::string result;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            result.push_back(value[i]);
            continue;
        }
        switch (value[++i]) {
        case 's':
            result.push_back(' ');
            break;
        case 'n':
            result.push_back('\n');
            break;
        case 't':
            result.push_back('\t');
            break;
        case 'r':
            result.push_back('\r');
            break;
        default:
            result.push_back(value[i]);
        }
    }
    return result;
}

std::optional<std::string> readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    // Only a read error sets bad; reaching the end does not, so an empty file gives "".
    if (in.bad())
        return std::nullopt;
    return text.str();
}

// Every `*.desktop` file below `folder` by its id.
void collectFolder(const std::string& folder, bool user, std::map<std::string, DesktopEntry>& entries)
{
    std::error_code error;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    if (error)
        return;
    for (; it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (error)
            break;
        const fs::path& path = it->path();
        // is_regular_file follows links, so a link to a file counts while a link to a folder or a
        // dangling link is passed over.
        if (path.extension() != ".desktop" || !it->is_regular_file(error))
            continue;
        // Example: kde/foo.desktop below the folder gets the id kde-foo.desktop.
        std::string id = path.lexically_relative(folder).generic_string();
        for (char& c : id)
            if (c == '/')
                c = '-';
        auto found = entries.find(id);
        if (found != entries.end()) {
            // Shadowed: an earlier folder has it. Remember where the system's file is.
            if (!user && found->second.systemPath.empty())
                found->second.systemPath = path.string();
            continue;
        }
        // An unreadable file adds nothing, so a later folder's file of the same id can still win.
        std::optional<std::string> text = readText(path);
        if (!text)
            continue;
        DesktopEntry entry = parseDesktopEntry(*text);
        entry.id = id;
        entry.path = path.string();
        entry.userEntry = user;
        if (!user)
            entry.systemPath = entry.path;
        entries.emplace(id, std::move(entry));
    }
}

// `text` with Hidden=true in its main group, whatever Hidden said before.
std::string withHiddenKey(const std::string& text)
{
    std::istringstream in(text);
    std::string out, line;
    bool inMain = false, written = false;
    while (std::getline(in, line)) {
        const std::string key = trimmed(line);
        // Hidden=true goes right after the first [Desktop Entry] header, before the group's other
        // keys.
        if (!key.empty() && key.front() == '[') {
            inMain = key == kMainGroup;
            out += line + '\n';
            if (inMain && !written) {
                out += "Hidden=true\n";
                written = true;
            }
            continue;
        }
        // In a main group any line whose key is exactly Hidden is dropped, leaving one Hidden key;
        // all other lines are copied, each ending in a newline.
        if (inMain && trimmed(key.substr(0, key.find('='))) == "Hidden")
            continue;
        out += line + '\n';
    }
    // Text without a main group gets one appended, holding only Hidden=true.
    if (!written)
        out += std::string(kMainGroup) + "\nHidden=true\n";
    return out;
}

}  // namespace

ApplicationFolders ApplicationFolders::fromEnvironment()
{
    ApplicationFolders folders;
    std::string dataHome = environmentFolder("XDG_DATA_HOME");
    if (dataHome.empty()) {
        const char* home = std::getenv("HOME");
        dataHome = std::string(home ? home : "") + "/.local/share";
    }
    folders.user = dataHome + "/applications";
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    // Relative entries are dropped; example: "/opt/x/:/usr/share" gives /opt/x/applications and
    // /usr/share/applications.
    std::string list = dirs && dirs[0] ? dirs : "/usr/local/share:/usr/share";
    std::istringstream in(list);
    std::string dir;
    while (std::getline(in, dir, ':'))
        if (!dir.empty() && dir[0] == '/')
            folders.system.push_back(dir + (dir.back() == '/' ? "" : "/") + "applications");
    return folders;
}

DesktopEntry parseDesktopEntry(const std::string& text)
{
    DesktopEntry entry;
    std::istringstream in(text);
    std::string line;
    bool inMain = false;
    while (std::getline(in, line)) {
        line = trimmed(line);
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            inMain = line == kMainGroup;
            continue;
        }
        const auto equals = line.find('=');
        if (!inMain || equals == std::string::npos)
            continue;
        const std::string key = trimmed(line.substr(0, equals));
        const std::string value = unescaped(trimmed(line.substr(equals + 1)));
        // Later lines overwrite earlier ones of the same key. Name[ru_RU] only fills an empty
        // Russian name, so Name[ru]=A with Name[ru_RU]=B gives A in either order. Booleans are
        // true only for the exact value true.
        if (key == "Name")
            entry.name = value;
        else if (key == "Name[ru]" || (key == "Name[ru_RU]" && entry.russianName.empty()))
            entry.russianName = value;
        else if (key == "NoDisplay")
            entry.noDisplay = value == "true";
        else if (key == "Hidden")
            entry.hidden = value == "true";
        else if (key == "X-Flatpak")
            entry.flatpakId = value;
        else if (key == "X-SnapInstanceName")
            entry.snapName = value;
    }
    return entry;
}

std::vector<DesktopEntry> scanDesktopEntries(const ApplicationFolders& folders)
{
    std::map<std::string, DesktopEntry> entries;
    collectFolder(folders.user, true, entries);
    for (const std::string& folder : folders.system)
        collectFolder(folder, false, entries);
    std::vector<DesktopEntry> result;
    result.reserve(entries.size());
    for (auto& [id, entry] : entries)
        result.push_back(std::move(entry));
    return result;
}

std::string userEntryPath(const std::string& id, const ApplicationFolders& folders)
{
    return folders.user + "/" + id;
}

bool writeHiddenOverride(const DesktopEntry& entry, const ApplicationFolders& folders)
{
    // The id must be one plain name, so openat and renameat below stay inside the user's folder.
    if (entry.id.empty() || entry.id.find('/') != std::string::npos || entry.id == "." || entry.id == "..")
        return false;
    std::optional<std::string> text = readText(entry.path);
    if (!text)
        return false;
    const std::string contents = withHiddenKey(*text);
    std::error_code error;
    fs::create_directories(folders.user, error);
    // Every name below is taken from this handle: a link planted in the
    // folder is never written through. The folder itself may be a link: only
    // its owner could have put one in its place (kept with other settings).
    UniqueFd folder(::open(folders.user.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid())
        return false;
    std::string temporary;
    UniqueFd out;
    // A name someone else holds is left to them; the next one is tried.
    for (int attempt = 0; attempt < 8 && !out.valid(); ++attempt) {
        // Example: process 1234 tries foo.desktop.tmp-1234, then foo.desktop.tmp-1234-1 up to -7;
        // O_EXCL with O_NOFOLLOW never opens a name that already exists.
        temporary = entry.id + ".tmp-" + std::to_string(::getpid());
        if (attempt > 0)
            temporary += "-" + std::to_string(attempt);
        out.reset(::openat(folder.get(), temporary.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!out.valid() && errno != EEXIST)
            return false;
    }
    if (!out.valid())
        return false;
    // Entries are read by the whole desktop, as the system's own are.
    bool written = ::fchmod(out.get(), 0644) == 0 && writeAll(out.get(), contents) && ::fsync(out.get()) == 0;
    // A write error may only show at close; release keeps UniqueFd from closing the descriptor
    // again.
    written = ::close(out.release()) == 0 && written;
    // Any failure removes the temporary name, leaving the folder as it was.
    if (!written || ::renameat(folder.get(), temporary.c_str(), folder.get(), entry.id.c_str()) != 0) {
        ::unlinkat(folder.get(), temporary.c_str(), 0);
        return false;
    }
    ::fsync(folder.get());
    return true;
}

}  // namespace dw::platform
