#include "engine/tools/trash_emptying.h"

#include "engine/operations/checked_remove.h"
#include "engine/operations/file_operations_tree.h"
#include "engine/operations/own_delete.h"
#include "engine/tools/own_folders.h"
#include "engine/tools/unfinished_deletes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace dw {

namespace {

constexpr std::string_view kInfoSuffix = ".trashinfo";

// Whether `name` in info/ is an item's description.
bool isDescription(const std::string& name)
{
    return name.size() > kInfoSuffix.size() &&
           name.compare(name.size() - kInfoSuffix.size(), kInfoSuffix.size(), kInfoSuffix) == 0;
}

// A writer puts an item's description first and the item a moment later;
// a description older than this without its item was left by a cut-short run.
constexpr std::time_t kDescriptionGrace = 60;

// Finishes the unfinished deletes of ours among `entries` of the open
// folder `folderFd` and drops them from the list; returns how many went.
std::size_t finishDeletesIn(int folderFd, std::vector<tree::Entry>& entries)
{
    std::size_t finished = 0;
    const uid_t me = ::geteuid();
    std::erase_if(entries, [&](const tree::Entry& entry) {
        const bool done = isUnfinishedDelete(entry.name, entry.st, me) &&
                          finishUnfinishedDelete(folderFd, entry.name, entry.st);
        finished += done ? 1 : 0;
        return done;
    });
    return finished;
}

// tidyTrashFolders for one Trash folder.
std::size_t tidyTrash(const std::string& trash, std::time_t now)
{
    const tree::Fd top = tree::openFolder(AT_FDCWD, trash);
    if (!top.valid())
        return 0;
    const tree::Fd files = tree::openFolder(top.get(), "files");
    const tree::Fd info = tree::openFolder(top.get(), "info");
    std::size_t tidied = 0;
    std::vector<tree::Entry> entries;
    if (files.valid() && tree::readEntries(files.get(), entries))
        tidied += finishDeletesIn(files.get(), entries);
    entries.clear();
    if (!info.valid() || !tree::readEntries(info.get(), entries))
        return tidied;
    tidied += finishDeletesIn(info.get(), entries);
    if (!files.valid())
        return tidied;  // without files/ no item can be told gone
    for (const tree::Entry& entry : entries) {
        if (!isDescription(entry.name) || !S_ISREG(entry.st.st_mode) ||
            entry.st.st_mtim.tv_sec > now - kDescriptionGrace)
            continue;
        const std::string item = entry.name.substr(0, entry.name.size() - kInfoSuffix.size());
        struct stat st {};
        if (::fstatat(files.get(), item.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
            continue;
        // Only the description as it was read: one rewritten since stays.
        if (removedOrGone(removeChecked(info.get(), entry.name, entry.st, true)))
            ++tidied;
    }
    return tidied;
}

// A real folder (not a link) of `uid`.
bool isOwnFolder(const std::string& path, uid_t uid)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid;
}

std::vector<std::string> entryNames(const std::string& folder)
{
    const tree::Fd fd = tree::openFolder(AT_FDCWD, folder);
    std::vector<std::string> names = fd.valid() ? tree::readNames(fd.get()) : std::vector<std::string>();
    std::sort(names.begin(), names.end());
    return names;
}

bool isLink(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// files/ or info/ of a Trash, or "" when it is missing or a link.
std::string trashPart(const std::string& trash, const char* part)
{
    const std::string path = trash + "/" + part;
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? path : std::string();
}

// Lists one Trash folder in the order it is emptied: each item with its
// description, so a cut-short run leaves no description of a deleted
// item; then what is left in either folder; then directorysizes.
void listTrash(const std::string& trash, TrashContents& contents)
{
    auto add = [&](const std::string& path, bool describesPrevious = false) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            return false;
        // Size and times too: a new file under a listed name may get the old inode number.
        const SourceIdentity identity = SourceIdentity::of(st);
        contents.entries.push_back({path, S_ISDIR(st.st_mode) ? identity : identity.provedAs(st), describesPrevious});
        return true;
    };
    const std::string files = trashPart(trash, "files");
    const std::string info = trashPart(trash, "info");
    std::vector<std::string> described;
    if (!info.empty()) {
        for (const std::string& name : entryNames(info)) {
            bool itemListed = false;
            if (isDescription(name) && !files.empty()) {
                described.push_back(name.substr(0, name.size() - kInfoSuffix.size()));
                itemListed = add(files + "/" + described.back());
            }
            add(info + "/" + name, itemListed);
        }
    }
    if (!files.empty()) {
        std::sort(described.begin(), described.end());
        for (const std::string& name : entryNames(files)) {
            ++contents.items;
            if (!std::binary_search(described.begin(), described.end(), name))
                add(files + "/" + name);
        }
    }
    const std::string sizes = trash + "/directorysizes";
    struct stat st {};
    if (::lstat(sizes.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
        add(sizes);
}

}  // namespace

std::vector<std::string> userTrashFolders(const std::string& homeTrash,
                                          const std::vector<platform::MountEntry>& mounts, uid_t uid)
{
    std::vector<std::string> folders;
    auto add = [&](const std::string& folder) {
        if (isOwnFolder(folder, uid) && std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    };
    // A linked home or data folder: the user's own Trash at its real place.
    add(resolvedOwnFolder(homeTrash, uid));
    std::vector<std::string> tops = {"/"};
    for (const platform::MountEntry& mount : mounts) {
        // Network and user-space mounts can hang a stat; memory-backed ones may hold a Trash.
        if (mount.mountPoint.empty() || mount.mountPoint[0] != '/' ||
            (platform::isExcludedFileSystemType(mount.fsType) && mount.fsType != "tmpfs"))
            continue;
        tops.push_back(mount.mountPoint);
    }
    const std::string uidText = std::to_string(uid);
    for (std::string top : tops) {
        if (top.size() > 1 && top.back() == '/')
            top.pop_back();
        const std::string base = top == "/" ? std::string() : top;
        const std::string shared = base + "/.Trash";
        struct stat st {};
        // A shared .Trash counts only when it is a real sticky folder.
        if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0)
            add(shared + "/" + uidText);
        add(base + "/.Trash-" + uidText);
    }
    return folders;
}

std::vector<std::string> currentUserTrashFolders()
{
    std::string dataHome;
    if (const char* value = std::getenv("XDG_DATA_HOME"); value && value[0] == '/')
        dataHome = value;
    else
        dataHome = std::string(std::getenv("HOME") ? std::getenv("HOME") : "") + "/.local/share";
    const auto mounts = platform::readMountTable();
    return userTrashFolders(dataHome + "/Trash", mounts ? *mounts : std::vector<platform::MountEntry>{},
                            ::geteuid());
}

std::size_t countTrashItems(const std::vector<std::string>& trashFolders)
{
    return listTrashContents(trashFolders).items;
}

TrashContents listTrashContents(const std::vector<std::string>& trashFolders)
{
    TrashContents contents;
    for (const std::string& trash : trashFolders)
        if (!isLink(trash))
            listTrash(trash, contents);
    return contents;
}

std::size_t tidyTrashFolders(const std::vector<std::string>& trashFolders, std::time_t now)
{
    std::size_t tidied = 0;
    for (const std::string& trash : trashFolders)
        tidied += tidyTrash(trash, now);
    return tidied;
}

TrashEmptyingReport emptyTrash(const TrashContents& contents, Progress* progress)
{
    TrashEmptyingReport report;
    bool previousStayed = false;
    for (const TrashEntry& entry : contents.entries) {
        const bool describes = entry.describesPrevious;
        if (describes && previousStayed)
            continue;  // an item that stays keeps what describes it
        // A stop comes between items only: a description goes with its item.
        if (!describes && progress && progress->cancelled()) {
            report.cancelled = true;
            break;
        }
        previousStayed = false;
        if (progress)
            progress->setFolder(entry.path);
        struct stat st {};
        if (::lstat(entry.path.c_str(), &st) != 0)
            continue;  // went before we came
        switch (deletePermanently(entry.path, describes ? nullptr : progress, entry.identity, &report.freedBytes)) {
        case DeleteOutcome::Deleted:
            ++report.removed;
            break;
        case DeleteOutcome::Failed:
            ++report.left;
            previousStayed = true;
            break;
        case DeleteOutcome::Cancelled:
            report.cancelled = true;
            return report;
        }
        if (progress)
            progress->step();
    }
    return report;
}

TrashEmptyingReport emptyTrashFolders(const std::vector<std::string>& trashFolders, Progress* progress)
{
    return emptyTrash(listTrashContents(trashFolders), progress);
}

}  // namespace dw
