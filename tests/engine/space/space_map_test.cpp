#include "du_reference.h"
#include "support/deep_paths.h"
#include "engine/operations/file_operations_mounts.h"
#include "engine/search/search_driver.h"
#include "engine/space/space_mapper.h"
#include "engine/results/result_set.h"
#include "support/temp_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace dw;
using namespace dwtest;

namespace {

// The path du prints for a folder of the map: no trailing slash.
std::string duPath(const std::string& folder)
{
    return folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
}

std::uint32_t findNode(const SpaceTree& tree, const std::string& path)
{
    for (std::uint32_t i = 0; i < tree.size(); ++i)
        if (tree.path(i) == path)
            return i;
    return SpaceTree::kNone;
}

// A file of `size` bytes with data only in its last 4 KiB.
void writeSparse(const std::string& path, off_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::string tail(4096, 'x');
    ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), size - 4096), 4096);
    ::close(fd);
}

void link(const std::string& from, const std::string& to)
{
    ASSERT_EQ(::link(from.c_str(), to.c_str()), 0);
}

// A tree of ordinary files and folders, hard links within folders, a
// sparse file, a link and an empty folder.
void buildTree(TempTree& tree)
{
    tree.writeSized("a/one.bin", 70000, 1);
    tree.writeSized("a/deep/two.bin", 5000, 2);
    tree.write("a/deep/deeper/three.txt", "three");
    link(tree.path("a/one.bin"), tree.path("a/one-again.bin"));
    link(tree.path("a/one.bin"), tree.path("a/one-third.bin"));
    tree.writeSized("b/four.bin", 123457, 4);
    writeSparse(tree.path("b/sparse.img"), 50 * 1024 * 1024);
    tree.mkdir("empty");
    tree.write("top.txt", "top");
    ASSERT_EQ(::symlink("a/one.bin", tree.path("b/to-one").c_str()), 0);
}

}  // namespace

// Every folder's size on disk and apparent size are what du counts.
TEST(SpaceMap, EveryFolderMatchesDu)
{
    TempTree tree;
    buildTree(tree);
    const SpaceTree map = mapFolder(tree.root(), {});
    ASSERT_EQ(map.roots().size(), 1u);
    const std::string root = map.path(map.roots()[0]);
    const auto onDisk = duSizes(duPath(root), "-B1");
    const auto apparent = duSizes(duPath(root), "-b");
    ASSERT_FALSE(onDisk.empty()) << "du did not run";
    ASSERT_EQ(onDisk.size(), map.size());
    for (std::uint32_t i = 0; i < map.size(); ++i) {
        const std::string path = duPath(map.path(i));
        ASSERT_TRUE(onDisk.count(path)) << path;
        EXPECT_EQ(map.node(i).diskBytes, onDisk.at(path)) << path;
        EXPECT_EQ(map.node(i).apparentBytes, apparent.at(path)) << path;
        EXPECT_EQ(map.node(i).flags, 0u) << path;
    }
    const SpaceNode& top = map.node(map.roots()[0]);
    EXPECT_EQ(top.files, 7u);  // the three names of one.bin are one file; the link is one
    EXPECT_GT(top.apparentBytes, 50u * 1024 * 1024);
    EXPECT_EQ(map.node(findNode(map, root + "a/deep/")).files, 2u);
    EXPECT_EQ(map.node(findNode(map, root + "empty/")).files, 0u);
}

// A file linked from two folders counts once; the scope's total is du's.
TEST(SpaceMap, HardLinksAcrossFoldersCountOnce)
{
    TempTree tree;
    tree.writeSized("x/big.bin", 300000, 7);
    tree.mkdir("y");
    link(tree.path("x/big.bin"), tree.path("y/big.bin"));
    link(tree.path("x/big.bin"), tree.path("y/big-2.bin"));
    const SpaceTree map = mapFolder(tree.root(), {});
    const std::uint32_t root = map.roots()[0];
    const std::string rootPath = duPath(map.path(root));
    EXPECT_EQ(map.node(root).diskBytes, duSizes(rootPath, "-s -B1").at(rootPath));
    EXPECT_EQ(map.node(root).apparentBytes, duSizes(rootPath, "-sb").at(rootPath));
    EXPECT_EQ(map.node(root).files, 1u);
    const SpaceNode& x = map.node(findNode(map, map.path(root) + "x/"));
    const SpaceNode& y = map.node(findNode(map, map.path(root) + "y/"));
    EXPECT_EQ(x.files + y.files, 1u);  // in whichever folder the walk met it first
}

// An excluded folder is shown, flagged, and neither entered nor counted.
TEST(SpaceMap, ExcludedFolderShownNotCounted)
{
    TempTree tree;
    buildTree(tree);
    tree.writeSized("left-out/inside/big.bin", 400000, 9);
    const SpaceTree whole = mapFolder(tree.root(), {});
    const std::string root = whole.path(whole.roots()[0]);
    SpaceOptions options;
    options.excluded = {root + "left-out/"};
    const SpaceTree map = mapFolder(tree.root(), options);
    const std::uint32_t excluded = findNode(map, root + "left-out/");
    ASSERT_NE(excluded, SpaceTree::kNone);
    EXPECT_EQ(map.node(excluded).flags, static_cast<std::uint32_t>(kSpaceExcluded));
    EXPECT_EQ(map.node(excluded).diskBytes, 0u);
    EXPECT_EQ(map.node(excluded).firstChild, SpaceTree::kNone);
    EXPECT_EQ(findNode(map, root + "left-out/inside/"), SpaceTree::kNone);
    const std::string rootPath = duPath(root);
    EXPECT_EQ(map.node(map.roots()[0]).diskBytes,
              duSizes(rootPath, "-s -B1 --exclude=left-out").at(rootPath));
    EXPECT_EQ(map.node(map.roots()[0]).apparentBytes, duSizes(rootPath, "-sb --exclude=left-out").at(rootPath));
    EXPECT_GT(whole.node(whole.roots()[0]).diskBytes, map.node(map.roots()[0]).diskBytes);
}

// A mount inside the scope is shown as another file system, not entered,
// and the totals are `du -x`'s.
TEST(SpaceMap, MountInsideShownNotEntered)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a tmpfs needs root";
    TempTree tree;
    buildTree(tree);
    tree.mkdir("mnt");
    auto mount = ScopedMount::tmpfs(tree.path("mnt"), TempTree::userUid());
    if (!mount)
        GTEST_SKIP() << "tmpfs could not be mounted here";
    tree.writeSized("mnt/inner/data.bin", 1000000, 3);
    const SpaceTree map = mapFolder(tree.root(), {});
    const std::string root = map.path(map.roots()[0]);
    const std::uint32_t mounted = findNode(map, root + "mnt/");
    ASSERT_NE(mounted, SpaceTree::kNone);
    EXPECT_EQ(map.node(mounted).flags, static_cast<std::uint32_t>(kSpaceOtherFileSystem));
    EXPECT_EQ(map.node(mounted).diskBytes, 0u);
    EXPECT_EQ(findNode(map, root + "mnt/inner/"), SpaceTree::kNone);
    const std::string rootPath = duPath(root);
    EXPECT_EQ(map.node(map.roots()[0]).diskBytes, duSizes(rootPath, "-s -B1").at(rootPath));
    EXPECT_EQ(map.node(map.roots()[0]).apparentBytes, duSizes(rootPath, "-sb").at(rootPath));
    EXPECT_LT(map.node(map.roots()[0]).apparentBytes, 50u * 1024 * 1024 + 1000000);
}

// A search with the mapper as its observer builds the same map as the
// standalone mapping, while its finders still see every file (the mount's too).
TEST(SpaceMap, SearchWalkGivesTheSameMap)
{
    TempTree tree;
    buildTree(tree);
    tree.writeSized("c/dup-1.bin", 9000, 5);
    tree.writeSized("c/dup-2.bin", 9000, 5);
    const SpaceTree standalone = mapFolder(tree.root(), {});
    const std::string root = standalone.path(standalone.roots()[0]);
    std::unique_ptr<ScopedMount> mount;
    if (::geteuid() == 0) {
        tree.mkdir("mnt");
        mount = ScopedMount::tmpfs(tree.path("mnt"), TempTree::userUid());
        if (mount)
            tree.writeSized("mnt/dup-3.bin", 9000, 5);
    }
    SpaceOptions options;
    options.excluded = {root + "b/"};
    const SpaceTree expected = mapFolder(tree.root(), options);

    SearchSettings settings;
    settings.duplicatesExcludeDirs.clear();
    settings.securityLevel = 0;
    Progress progress;
    ResultSet rows(settings.view);
    SpaceMapper mapper(options);
    SearchRequest request;
    request.scope = {tree.root()};
    request.observer = &mapper;
    SearchDriver(settings, progress, rows).runSearch(request);
    const SpaceTree map = mapper.finish();

    ASSERT_EQ(map.size(), expected.size());
    for (std::uint32_t i = 0; i < map.size(); ++i) {
        const std::uint32_t same = findNode(expected, map.path(i));
        ASSERT_NE(same, SpaceTree::kNone) << map.path(i);
        EXPECT_EQ(map.node(i).diskBytes, expected.node(same).diskBytes) << map.path(i);
        EXPECT_EQ(map.node(i).apparentBytes, expected.node(same).apparentBytes) << map.path(i);
        EXPECT_EQ(map.node(i).files, expected.node(same).files) << map.path(i);
        EXPECT_EQ(map.node(i).flags, expected.node(same).flags) << map.path(i);
    }
    EXPECT_EQ(rows.rowCount(ResultKind::Duplicates), mount ? 3u : 2u);
}

// Several scope folders make several roots; children come biggest first and
// the newest modification time is the newest file's below.
TEST(SpaceMap, RootsOrderAndNewestTime)
{
    TempTree tree;
    tree.writeSized("one/small/s.bin", 10, 1);
    tree.writeSized("one/large/l.bin", 900000, 2);
    tree.writeSized("one/medium/m.bin", 90000, 3);
    tree.writeSized("two/t.bin", 100, 4);
    tree.age("one/small/s.bin", 0);
    tree.age("one/large/l.bin", 3600);
    tree.age("one/medium/m.bin", 7200);
    SpaceMapper mapper({});
    FolderWalker walker;
    WalkOptions walk;
    walk.observer = &mapper;
    walk.observerOnly = true;
    ScanList list;
    walker.walk(tree.path("one"), list, walk);
    walker.walk(tree.path("two"), list, walk);
    EXPECT_EQ(list.slots(), 0u);
    const SpaceTree map = mapper.finish();
    ASSERT_EQ(map.roots().size(), 2u);
    const std::uint32_t one = map.roots()[0];
    std::vector<std::string> names;
    for (std::uint32_t child : map.childrenBySize(one))
        names.emplace_back(map.name(child));
    EXPECT_EQ(names, (std::vector<std::string>{"large", "medium", "small"}));
    struct stat st {};
    ASSERT_EQ(::stat(tree.path("one/small/s.bin").c_str(), &st), 0);
    EXPECT_EQ(map.node(one).newestModifyNs, platform::toNanoseconds(st.st_mtim));
    EXPECT_EQ(map.node(one).files, 3u);
    EXPECT_EQ(map.node(map.roots()[1]).files, 1u);
    EXPECT_EQ(map.depth(map.childrenBySize(one)[0]), 1u);
    EXPECT_EQ(map.path(map.childrenBySize(one)[0]), map.path(one) + "large/");
    // A root keeps its whole path as its name, however long $TMPDIR is;
    // every other node must fit in 64 bytes with its name.
    std::size_t rootNames = 0;
    for (std::uint32_t root : map.roots())
        rootNames += map.name(root).size() + 1;
    EXPECT_LE(map.memoryBytes(), map.size() * 64 + 64 + rootNames);
}

// Folders the walk meets but cannot list are shown as not listed, with
// nothing below; so are subfolders of a walk that does not recurse.
TEST(SpaceMap, FoldersNotListedAreShown)
{
    TempTree tree;
    tree.writeSized("open/a.bin", 5000, 1);
    tree.writeSized("locked/inside/b.bin", 5000, 2);
    ASSERT_EQ(::chmod(tree.path("locked").c_str(), 0), 0);
    const std::string root = tree.root();
    const bool asUser = TempTree::runAsUser([&] {
        const SpaceTree map = mapFolder(root, {});
        const std::string top = map.path(map.roots()[0]);
        const std::uint32_t locked = findNode(map, top + "locked/");
        const std::uint32_t open = findNode(map, top + "open/");
        return map.size() == 3 && locked != SpaceTree::kNone && open != SpaceTree::kNone &&
               map.node(locked).flags == kSpaceNotListed && map.node(locked).diskBytes == 0 &&
               map.node(open).flags == 0 && map.node(map.roots()[0]).files == 1;
    });
    ::chmod(tree.path("locked").c_str(), 0755);
    EXPECT_TRUE(asUser);

    const SpaceTree flat = mapFolder(root, {}, nullptr, false);
    ASSERT_EQ(flat.size(), 3u);
    for (std::uint32_t child : flat.childrenBySize(flat.roots()[0]))
        EXPECT_EQ(flat.node(child).flags, static_cast<std::uint32_t>(kSpaceNotListed));
}

// A tree deeper than any path call reaches is mapped whole and as du counts it.
TEST(SpaceMap, DeeperThanPathMax)
{
    TempTree tree;
    const std::string deepest = makeDeepFolder(tree.root(), 2 * PATH_MAX);
    ASSERT_FALSE(deepest.empty());
    const SpaceTree map = mapFolder(tree.root(), {});
    const std::uint32_t root = map.roots()[0];
    std::uint32_t bottom = root;
    while (map.node(bottom).firstChild != SpaceTree::kNone)
        bottom = map.node(bottom).firstChild;
    EXPECT_GT(map.path(bottom).size(), static_cast<std::size_t>(2 * PATH_MAX));
    EXPECT_EQ(map.depth(bottom) + 1, map.size());
    const std::string rootPath = duPath(map.path(root));
    EXPECT_EQ(map.node(root).diskBytes, duSizes(rootPath, "-s -B1").at(rootPath));
}

// A cancel stops the mapping: the map holds what was walked, here the scope folder alone.
TEST(SpaceMap, CancelKeepsWhatWasWalked)
{
    TempTree tree;
    buildTree(tree);
    Progress progress;
    progress.cancel.store(true);
    const SpaceTree map = mapFolder(tree.root(), {}, &progress);
    ASSERT_EQ(map.roots().size(), 1u);
    EXPECT_EQ(map.node(map.roots()[0]).files, 0u);
    // The scope folder's own blocks, which are none on tmpfs.
    struct stat st {};
    ASSERT_EQ(::lstat(tree.root().c_str(), &st), 0);
    EXPECT_EQ(map.node(map.roots()[0]).diskBytes, static_cast<std::uint64_t>(st.st_blocks) * 512);
}
