#include "engine/search/identical_folders.h"

#include "engine/search/folder_walker.h"
#include "platform/safe_path.h"

#include <dirent.h>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace dw {

namespace {

// Deeper trees are not proved: each level of the proof holds a handle.
constexpr int kMaxDepth = 256;

struct Child {
    std::string name;
    bool folder = false;
    std::uint64_t contentClass = 0;  // files: equal classes mean equal bytes
    const FileEntry* entry = nullptr;
};

// One folder as the walk saw it, keyed by its path with '/'.
struct Node {
    std::vector<Child> children;  // sorted by name once the ids are made
    const FileEntry* self = nullptr;
    std::uint32_t id = 0;         // equal ids: equal names and contents below
    bool nonEmptyFile = false;    // a file with bytes lies below
    std::size_t depth = 0;
};

using NodeMap = std::unordered_map<std::string, Node>;

std::size_t depthOf(const std::string& folder) { return static_cast<std::size_t>(std::count(folder.begin(), folder.end(), '/')); }

// The content classes: a proved group's number, shared by every name of a
// member's inode; an empty file's class 0; any other file a class of its own.
class ContentClasses {
public:
    explicit ContentClasses(const GroupCollector& proved)
    {
        for (const GroupCollector::Member& member : proved.members)
            byInode_.emplace(std::make_pair(member.entry.device, member.entry.inode), member.group);
    }
    std::uint64_t of(const FileEntry& entry)
    {
        if (entry.size == 0)
            return 0;
        auto key = std::make_pair(entry.device, entry.inode);
        if (auto found = byInode_.find(key); found != byInode_.end())
            return found->second;
        return byInode_.emplace(key, next_++).first->second;
    }

private:
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint64_t> byInode_;
    std::uint64_t next_ = std::uint64_t{1} << 40;
};

void addEntry(NodeMap& nodes, const FileEntry& entry, ContentClasses& classes)
{
    if (entry.folder().empty())
        return;
    Node& parent = nodes[std::string(entry.folder())];
    Child child{std::string(entry.name()), entry.isFolder(), 0, &entry};
    if (entry.isFolder())
        nodes[entry.path() + "/"].self = &entry;
    else
        child.contentClass = classes.of(entry);
    parent.children.push_back(std::move(child));
}

// Gives every folder its id, deepest folders first.
void makeIds(NodeMap& nodes)
{
    std::vector<std::pair<std::size_t, std::string>> order;
    for (auto& [path, node] : nodes) {
        node.depth = depthOf(path);
        order.emplace_back(node.depth, path);
    }
    std::sort(order.begin(), order.end(), std::greater<>());
    std::unordered_map<std::string, std::uint32_t> interned;
    for (const auto& [depth, path] : order) {
        Node& node = nodes[path];
        std::sort(node.children.begin(), node.children.end(),
                  [](const Child& a, const Child& b) { return a.name < b.name; });
        std::string key;
        for (const Child& child : node.children) {
            key += child.name;
            key += '\0';
            if (child.folder) {
                const Node& below = nodes[path + child.name + "/"];
                node.nonEmptyFile = node.nonEmptyFile || below.nonEmptyFile;
                key += 'd' + std::to_string(below.id);
            } else {
                node.nonEmptyFile = node.nonEmptyFile || child.entry->size > 0;
                key += 'f' + std::to_string(child.contentClass);
            }
            key += '\0';
        }
        node.id = interned.emplace(std::move(key), static_cast<std::uint32_t>(interned.size() + 1)).first->second;
    }
}

bool isMountRoot(const struct statx& sx)
{
    return (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
}

// The symbolic links below a folder, by relative path, with their target
// text: two folders are alike only when these are equal too.
using Links = std::vector<std::pair<std::string, std::string>>;

// Adds `name` of the open folder `dirFd` to `links` when it is a symbolic
// link (read as a link, never followed); false for anything else.
bool addLink(int dirFd, const char* name, const std::string& relative, Links& links)
{
    struct stat st {};
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode))
        return false;
    std::string target(PATH_MAX + 1, '\0');
    const ssize_t length = ::readlinkat(dirFd, name, target.data(), target.size());
    if (length < 0 || length > PATH_MAX)
        return false;
    target.resize(static_cast<std::size_t>(length));
    links.emplace_back(relative + name, std::move(target));
    return true;
}

// True when the open folder `fd` holds exactly what the walk saw in `node`:
// the same names, folders on the same file system proved in turn, files
// still the inode, size and times the walk recorded; the links the walk
// passes over go to `links`. Takes `fd`.
bool holdsWhatTheWalkSaw(int fd, std::uint64_t device, const std::string& path, const NodeMap& nodes, int depth,
                         Progress& progress, const std::string& relative, Links& links)
{
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    const auto found = nodes.find(path);
    bool same = found != nodes.end() && depth < kMaxDepth && !progress.cancelled();
    std::size_t seen = 0;
    while (same) {
        const dirent* item = ::readdir(dir);
        if (!item)
            break;
        if (std::strcmp(item->d_name, ".") == 0 || std::strcmp(item->d_name, "..") == 0)
            continue;
        ++seen;
        const std::vector<Child>& children = found->second.children;
        auto child = std::lower_bound(children.begin(), children.end(), std::string_view(item->d_name),
                                      [](const Child& c, std::string_view name) { return c.name < name; });
        if (child == children.end() || child->name != item->d_name) {
            --seen;
            same = addLink(::dirfd(dir), item->d_name, relative, links);
            continue;
        }
        struct statx sx {};
        if (::statx(::dirfd(dir), item->d_name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                    STATX_TYPE | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_CTIME, &sx) != 0) {
            same = false;
            break;
        }
        if (child->folder) {
            if (!S_ISDIR(sx.stx_mode) || makedev(sx.stx_dev_major, sx.stx_dev_minor) != device || isMountRoot(sx)) {
                same = false;
                break;
            }
            const int childFd = ::openat(::dirfd(dir), item->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            same = childFd >= 0 &&
                   holdsWhatTheWalkSaw(childFd, device, path + child->name + "/", nodes, depth + 1, progress,
                                       relative + child->name + "/", links);
            continue;
        }
        // A file mounted over this name (a bind mount) is another folder's entry seen here.
        if (isMountRoot(sx)) {
            same = false;
            break;
        }
        const FileEntry& entry = *child->entry;
        const std::int64_t modifyNs = sx.stx_mtime.tv_sec * 1'000'000'000LL + sx.stx_mtime.tv_nsec;
        const std::int64_t changeNs = sx.stx_ctime.tv_sec * 1'000'000'000LL + sx.stx_ctime.tv_nsec;
        same = S_ISREG(sx.stx_mode) && makedev(sx.stx_dev_major, sx.stx_dev_minor) == entry.device &&
               sx.stx_ino == entry.inode && sx.stx_size == entry.size && modifyNs == entry.modifyNs &&
               changeNs == entry.changeNs;
    }
    ::closedir(dir);
    return same && seen == found->second.children.size();
}

// Proves `folder` against the walk; `links` gets its links, sorted, as one
// text (equal texts: the same links with the same targets).
bool proveFolder(const std::string& folder, const NodeMap& nodes, Progress& progress, std::string& linksText)
{
    int error = 0;
    platform::UniqueFd fd = platform::openFolderNoFollow(folder, error);
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0)
        return false;
    Links links;
    if (!holdsWhatTheWalkSaw(fd.release(), st.st_dev, folder, nodes, 0, progress, "", links))
        return false;
    std::sort(links.begin(), links.end());
    linksText.clear();
    for (const auto& [name, target] : links) {
        linksText += name;
        linksText += '\0';
        linksText += target;
        linksText += '\0';
    }
    return true;
}

// Calls `visit` with every file below `folder`, through the walk's map.
template <typename Visit>
void forEachFileBelow(const std::string& folder, const NodeMap& nodes, Visit visit)
{
    std::vector<std::string> pending{folder};
    while (!pending.empty()) {
        const std::string path = std::move(pending.back());
        pending.pop_back();
        const auto found = nodes.find(path);
        if (found == nodes.end())
            continue;
        for (const Child& child : found->second.children) {
            if (child.folder)
                pending.push_back(path + child.name + "/");
            else
                visit(*child.entry);
        }
    }
}

using Inodes = std::set<std::pair<std::uint64_t, std::uint64_t>>;

// The bytes of the files below `folder`, each inode once.
std::uint64_t totalBytes(const std::string& folder, const NodeMap& nodes)
{
    Inodes inodes;
    std::uint64_t total = 0;
    forEachFileBelow(folder, nodes, [&](const auto& entry) {
        if (inodes.emplace(entry.device, entry.inode).second)
            total += entry.size;
    });
    return total;
}

// The files below `folder` by device and inode.
Inodes inodesBelow(const std::string& folder, const NodeMap& nodes)
{
    Inodes inodes;
    forEachFileBelow(folder, nodes, [&](const auto& entry) { inodes.emplace(entry.device, entry.inode); });
    return inodes;
}

// The folders of `paths` that share no file with a folder before them: one
// file seen in two folders (a hard link, a bind mount) is not two copies, so
// such folders are no twins, and deleting one would free nothing.
std::vector<std::string> sharingNoFile(const std::vector<std::string>& paths, const NodeMap& nodes)
{
    std::vector<std::string> apart;
    Inodes taken;
    for (const std::string& path : paths) {
        const Inodes inodes = inodesBelow(path, nodes);
        if (std::any_of(inodes.begin(), inodes.end(), [&](const auto& inode) { return taken.count(inode) != 0; }))
            continue;
        taken.insert(inodes.begin(), inodes.end());
        apart.push_back(path);
    }
    return apart;
}

bool belowAny(const std::string& path, const std::unordered_set<std::string>& folders)
{
    for (auto slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        if (folders.count(path.substr(0, slash + 1)))
            return true;
    return false;
}

class GroupReporter {
public:
    GroupReporter(const DuplicateOptions& options, RowSink& rows) : options_(options), rows_(rows) {}
    void report(const std::vector<const FileEntry*>& members, const std::vector<std::uint64_t>& sizes = {})
    {
        coloured_ = !coloured_;
        ++group_;
        for (std::size_t i = 0; i < members.size(); ++i) {
            FileEntry entry = *members[i];
            if (!sizes.empty())
                entry.size = sizes[i];
            rows_.addRow(ResultKind::Duplicates, entry, coloured_ ? options_.duplicatesColour : 0,
                         coloured_ ? options_.defaultColour : 0, group_);
        }
    }

private:
    const DuplicateOptions& options_;
    RowSink& rows_;
    bool coloured_ = false;
    std::uint32_t group_ = 0;
};

}  // namespace

void reportIdenticalFolders(const ScanList& rest, const GroupCollector& proved, const DuplicateOptions& options,
                            Progress& progress, RowSink& rows)
{
    NodeMap nodes;
    ContentClasses classes(proved);
    for (const GroupCollector::Member& member : proved.members)
        addEntry(nodes, member.entry, classes);
    for (std::size_t i = 0; i < rest.slots(); ++i)
        if (!rest.taken(i))
            addEntry(nodes, rest[i], classes);
    makeIds(nodes);

    // Folders of one id, shallowest groups first so that only the topmost go.
    std::map<std::uint32_t, std::vector<std::string>> byId;
    for (const auto& [path, node] : nodes)
        if (node.self && node.nonEmptyFile && !isInExcludedFolder(options.excludeDirs, path))
            byId[node.id].push_back(path);
    std::vector<std::vector<std::string>> candidates;
    for (auto& [id, paths] : byId)
        if (paths.size() >= 2) {
            std::sort(paths.begin(), paths.end());
            candidates.push_back(std::move(paths));
        }
    std::stable_sort(candidates.begin(), candidates.end(), [&](const auto& a, const auto& b) {
        return nodes[a.front()].depth < nodes[b.front()].depth;
    });

    GroupReporter reporter(options, rows);
    std::unordered_set<std::string> reported;
    for (const std::vector<std::string>& group : candidates) {
        if (progress.cancelled())
            return;
        // Folders alike in what the walk saw, split by their links.
        std::map<std::string, std::vector<std::string>> byLinks;
        for (const std::string& path : group) {
            std::string links;
            if (!belowAny(path, reported) && proveFolder(path, nodes, progress, links))
                byLinks[links].push_back(path);
        }
        for (const auto& [links, alike] : byLinks) {
            const std::vector<std::string> paths = sharingNoFile(alike, nodes);
            if (paths.size() < 2)
                continue;
            std::vector<const FileEntry*> members;
            std::vector<std::uint64_t> sizes;
            for (const std::string& path : paths) {
                members.push_back(nodes[path].self);
                sizes.push_back(totalBytes(path, nodes));
            }
            reporter.report(members, sizes);
            for (const std::string& path : paths)
                reported.insert(path);
        }
    }

    // The file groups, without the files the folder rows hold.
    const auto& all = proved.members;
    for (std::size_t begin = 0; begin < all.size() && !progress.cancelled();) {
        std::size_t end = begin + 1;
        while (end < all.size() && all[end].group == all[begin].group)
            ++end;
        std::vector<const FileEntry*> members;
        for (std::size_t i = begin; i < end; ++i)
            if (reported.empty() || !belowAny(all[i].entry.path(), reported))
                members.push_back(&all[i].entry);
        if (members.size() >= 2)
            reporter.report(members);
        begin = end;
    }
}

}  // namespace dw
