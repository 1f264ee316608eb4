/*
 * Finds the well-known folders whose contents can be emptied, adds up what they hold, and lists
 * the entries that emptying them would delete. cleanupTargets works out each folder from the
 * environment, resolves it through resolvedOwnFolder and hands it to addRow, which keeps a row
 * only when its first folder exists and can size it through FolderWalker. collectTargets walks
 * each folder depth first on an explicit stack of Frames. It records every entry it takes with its
 * device and inode and puts each subfolder after its contents. The CollectRules it is given supply
 * the one user and the one clock that every age test uses.
 */
#include "engine/tools/cleanup_targets.h"

#include "engine/operations/file_operations_tree.h"
#include "engine/search/folder_walker.h"
#include "engine/search/progress.h"
#include "engine/texts.h"
#include "engine/tools/own_folders.h"
#include "engine/tools/unfinished_deletes.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <unordered_set>

namespace dw {

namespace {

// Seconds in 24 hours; ownAndSettled treats anything changed within this span before `at` as too
// new to take.
constexpr std::time_t kDay = 24 * 60 * 60;

std::string environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    // An unset variable and one set to "" both come back as "", and callers treat either as
    // absent.
    return value ? std::string(value) : std::string();
}

bool isFolder(const std::string& path)
{
    struct stat st {};
    // stat follows links, so a link to a folder counts as a folder here; an empty path is refused
    // before any call.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// "/tmp/" and "/tmp" name one folder; "/" stays.
std::string withoutTrailingSlashes(std::string path)
{
    // "/tmp//" becomes "/tmp"; the size check keeps "/" as it is.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string absoluteOr(const std::string& value, const std::string& fallback)
{
    // Only an absolute value is used: XDG_CACHE_HOME="cache" falls back to home + "/.cache". The
    // fallback is built from a home that is already trimmed, so it is not trimmed again.
    return !value.empty() && value[0] == '/' ? withoutTrailingSlashes(value) : fallback;
}

void addRow(std::vector<CleanupTarget>& rows, const char* name, const char* description,
            std::vector<std::string> folders, bool withSizes)
{
    // Only the first folder decides whether the row appears; later folders are kept without this
    // check. An empty result from resolvedOwnFolder fails isFolder, so such a row is dropped too.
    if (folders.empty() || !isFolder(folders.front()))
        return;
    CleanupTarget row{name, description, std::move(folders), 0, {}};
    // Without sizes, folderSizes still gets one zero per folder, so it stays parallel to folders.
    if (withSizes)
        sizeCleanupTarget(row);
    else
        row.folderSizes.assign(row.folders.size(), 0);
    rows.push_back(std::move(row));
}

// The sum of the regular files below `folder` (links not followed), or
// nullopt when `progress` was cancelled on the way.
std::optional<std::uint64_t> folderSizeUnlessCancelled(const std::string& folder, Progress* progress)
{
    std::vector<std::string> paths;
    FolderWalker walker(progress);
    walker.collectPaths(folder + "/", "*", &paths, false, true);
    std::uint64_t total = 0;
    // Cancellation is checked before each lstat, so a long listing stops soon after it is
    // cancelled.
    for (const std::string& path : paths) {
        if (progress && progress->cancelled())
            return std::nullopt;
        struct stat st {};
        // lstat is used so a link adds nothing, even when it points at a big file; only regular
        // files count, at their st_size.
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            total += static_cast<std::uint64_t>(st.st_size);
    }
    // Checked again after the loop: a walk cut short by cancelling may return a partial or empty
    // list that the loop never notices.
    if (progress && progress->cancelled())
        return std::nullopt;
    return total;
}

// One folder being emptied: its listing and whether all of it was taken.
struct Frame {
    std::string path;  // ends with '/'
    struct stat st;
    std::vector<std::string> names;
    std::size_t next = 0;
    bool allTaken = true;
};

// Lists `path` if it still is the folder `expected` describes; false otherwise.
bool openFrame(const std::string& path, const struct stat& expected, Frame& frame)
{
    // O_NOFOLLOW refuses a link in place of the folder and O_DIRECTORY refuses anything that is
    // not a folder. The fstat check then refuses a folder swapped for another between the caller's
    // lstat and this open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_dev != expected.st_dev || st.st_ino != expected.st_ino) {
        ::close(fd);
        return false;
    }
    // The trailing '/' lets children be named as path + name.
    frame.path = path.back() == '/' ? path : path + "/";
    frame.st = st;
    // The listing is read from the descriptor just checked, not by looking up the path again.
    frame.names = tree::readNames(fd);
    ::close(fd);
    return true;
}

}  // namespace

CleanupEnvironment CleanupEnvironment::fromProcess()
{
    // systemTemp and user keep the defaults the struct declares.
    CleanupEnvironment environment;
    environment.tmpdir = environmentValue("TMPDIR");
    environment.temp = environmentValue("TEMP");
    environment.tmp = environmentValue("TMP");
    environment.cacheHome = environmentValue("XDG_CACHE_HOME");
    environment.dataHome = environmentValue("XDG_DATA_HOME");
    environment.home = environmentValue("HOME");
    return environment;
}

// now is fixed once here, so every entry of one collect is judged against the same clock.
CollectRules CollectRules::forCurrentUser() { return {::geteuid(), std::time(nullptr)}; }

bool CollectRules::ownAndSettled(const struct stat& st, std::time_t at) const
{
    // A file with a modification time ten days old but a change time one hour old counts as
    // changed an hour ago and stays. An entry exactly 24 hours old is taken.
    const std::time_t changed = std::max(st.st_mtim.tv_sec, st.st_ctim.tv_sec);
    return st.st_uid == user && changed <= at - kDay;
}

std::vector<CleanupTarget> cleanupTargets(const CleanupEnvironment& environment, bool withSizes)
{
    std::vector<CleanupTarget> rows;
    // Trimmed so "/home/u/" does not give "/home/u//.cache".
    const std::string home = withoutTrailingSlashes(environment.home);
    const std::string cache = absoluteOr(environment.cacheHome, home + "/.cache");
    const std::string data = absoluteOr(environment.dataHome, home + "/.local/share");
    auto own = [&](const std::string& folder) { return resolvedOwnFolder(folder, environment.user); };
    addRow(rows, text::RecentRow, text::RecentDescription, {own(data + "/RecentDocuments")}, withSizes);
    addRow(rows, text::CacheRow, text::CacheDescription, {own(cache)}, withSizes);
    addRow(rows, text::ThumbnailsRow, text::ThumbnailsDescription, {own(cache + "/thumbnails")}, withSizes);

    std::vector<std::string> temporary;
    std::vector<std::string> candidates = {environment.tmpdir, environment.temp, environment.tmp};
    candidates.insert(candidates.end(), environment.systemTemp.begin(), environment.systemTemp.end());
    // Candidates run TMPDIR, TEMP, TMP, then the system folders, and the first spelling of a
    // folder is the one kept.
    for (const std::string& candidate : candidates) {
        // A relative value names no one folder: emptying it would depend on
        // where the program was started.
        if (candidate.empty() || candidate[0] != '/')
            continue;
        const std::string folder = resolvedOwnFolder(withoutTrailingSlashes(candidate), environment.user);
        // Duplicates are compared after trimming and resolving: TMPDIR="/tmp/" and the system
        // "/tmp" give one folder. An empty result, a folder that did not resolve, is skipped.
        if (!folder.empty() && std::find(temporary.begin(), temporary.end(), folder) == temporary.end())
            temporary.push_back(folder);
    }
    // When no candidate survives, the list is empty and addRow drops the row.
    addRow(rows, text::TempFilesRow, text::TempFilesDescription, std::move(temporary), withSizes);
    return rows;
}

bool sizeCleanupTarget(CleanupTarget& row, Progress* progress)
{
    // Reset first, so calling again replaces the old figures instead of adding to them.
    row.size = 0;
    row.folderSizes.clear();
    for (const std::string& folder : row.folders) {
        const std::optional<std::uint64_t> size = folderSizeUnlessCancelled(folder, progress);
        if (!size)
            return false;
        row.folderSizes.push_back(*size);
        row.size += *size;
    }
    return true;
}

void collectFolderContents(const std::string& folder, const CollectRules& rules,
                           std::vector<CollectedEntry>& entries)
{
    // stat follows links here, so a top folder named through a link is still accepted.
    struct stat top {};
    if (::stat(folder.c_str(), &top) != 0 || !S_ISDIR(top.st_mode))
        return;
    std::vector<Frame> stack(1);
    // openFrame refuses a link at the top because of O_NOFOLLOW. The fallback opens it following
    // the link and trusts the stat taken above.
    if (!openFrame(folder, top, stack.back())) {
        // The top folder may be reached through a link the user named.
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return;
        stack.back().path = folder.back() == '/' ? folder : folder + "/";
        stack.back().st = top;
        stack.back().names = tree::readNames(fd);
        ::close(fd);
    }
    while (!stack.empty()) {
        // This reference and `name` below are invalidated by push_back, which is why each branch
        // that pushes continues at once and the path is copied first.
        Frame& frame = stack.back();
        if (frame.next == frame.names.size()) {
            // Moved out before the pop so its path, stat and allTaken outlive the stack slot.
            Frame done = std::move(frame);
            stack.pop_back();
            // Reaching an empty stack means the top frame just finished; the folder being emptied
            // is never collected itself.
            if (stack.empty())
                break;  // the top folder stays
            // The path ends in '/', so rfind starts before that slash. For "/tmp/a/.b/",
            // rfind('/', 8) finds 6 and the character at 7 is '.', so the folder is hidden.
            const bool hidden = done.path[done.path.rfind('/', done.path.size() - 2) + 1] == '.';
            // A subfolder is taken only when everything in it was taken. Otherwise the parent is
            // marked, and the refusal climbs to every ancestor. Because it is pushed after its
            // contents, deleting entries in order empties it first.
            if (done.allTaken && !hidden && rules.ownAndSettled(done.st, rules.now))
                entries.push_back({done.path.substr(0, done.path.size() - 1), done.st.st_dev, done.st.st_ino,
                                   S_IFDIR});
            else
                stack.back().allTaken = false;
            continue;
        }
        const std::string& name = frame.names[frame.next++];
        const std::string path = frame.path + name;
        struct stat st {};
        // An entry that vanished or cannot be examined may still be there, so its folder stays.
        if (::lstat(path.c_str(), &st) != 0) {
            frame.allTaken = false;
            continue;
        }
        // Only dot names can be unfinished deletes. These are taken at any age, even when they are
        // folders, and are never entered.
        if (name[0] == '.' && isUnfinishedDelete(name, st, rules.user)) {
            entries.push_back({path, st.st_dev, st.st_ino, static_cast<mode_t>(st.st_mode & S_IFMT), true});
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            Frame child;
            // Another file system mounted inside is not ours to empty.
            if (st.st_dev == top.st_dev && openFrame(path, st, child)) {
                stack.push_back(std::move(child));
                continue;
            }
            frame.allTaken = false;
            continue;
        }
        // Dot files, sockets, FIFOs and devices are never taken, and any of them keeps its folder.
        const bool deletable = (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) && name[0] != '.';
        if (deletable && rules.ownAndSettled(st, rules.now))
            entries.push_back({path, st.st_dev, st.st_ino, static_cast<mode_t>(st.st_mode & S_IFMT)});
        else
            frame.allTaken = false;
    }
}

std::vector<CollectedEntry> collectTargets(const std::vector<std::string>& folders, const CollectRules& rules)
{
    std::vector<CollectedEntry> collected;
    // Entries keep the order of `folders`, each folder's contents after the previous folder's.
    for (const std::string& folder : folders)
        collectFolderContents(folder, rules, collected);
    std::vector<CollectedEntry> unique;
    // A folder being emptied survives even when it lies inside another one.
    std::unordered_set<std::string> seen;
    // Seeded with the folders themselves, so with {"/tmp", "/tmp/x"} the "/tmp/x" found inside
    // "/tmp" is dropped. Entries reached by both walks are kept once, at their first place.
    // Matching is by exact path text.
    for (const std::string& folder : folders)
        seen.insert(withoutTrailingSlashes(folder));
    for (CollectedEntry& entry : collected)
        if (seen.insert(entry.path).second)
            unique.push_back(std::move(entry));
    return unique;
}

}  // namespace dw
