/*
 * Covers four things: which file kind a name gives, which kind a folder takes from its own files,
 * detaching a folder from a SpaceTree, and the inode and device kept for each folder. The helpers
 * find a node by comparing every node's full path. kindAt records a failure for a missing path and
 * then returns Other, so the test carries on without passing kNone to node().
 */
#include "engine/space/space_file_kind.h"
#include "engine/space/space_mapper.h"
#include "support/temp_tree.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace dw;
using namespace dwtest;

namespace {

// A linear scan over full paths; folders are matched with their trailing slash, as in
// tree.path("media/"). Gives kNone when no path matches.
std::uint32_t nodeAt(const SpaceTree& tree, const std::string& path)
{
    for (std::uint32_t i = 0; i < tree.size(); ++i)
        if (tree.path(i) == path)
            return i;
    return SpaceTree::kNone;
}

SpaceFileKind kindAt(const SpaceTree& tree, const std::string& path)
{
    const std::uint32_t index = nodeAt(tree, path);
    // EXPECT_NE records the failure without stopping, and the check below keeps kNone from
    // reaching node().
    EXPECT_NE(index, SpaceTree::kNone) << path;
    // The node keeps dominantKind as a plain number, which is cast back to the enum here.
    return index == SpaceTree::kNone ? SpaceFileKind::Other
                                     : static_cast<SpaceFileKind>(tree.node(index).dominantKind);
}

}  // namespace

TEST(SpaceFileKind, NamesGiveKinds)
{
    // Extensions match whatever their letter case, so JPG gives Images.
    EXPECT_EQ(spaceFileKindOf("holiday.JPG"), SpaceFileKind::Images);
    EXPECT_EQ(spaceFileKindOf("film.mkv"), SpaceFileKind::Video);
    EXPECT_EQ(spaceFileKindOf("song.flac"), SpaceFileKind::Audio);
    EXPECT_EQ(spaceFileKindOf("report.pdf"), SpaceFileKind::Documents);
    EXPECT_EQ(spaceFileKindOf("backup.tar"), SpaceFileKind::Archives);
    EXPECT_EQ(spaceFileKindOf("libc.so.6"), SpaceFileKind::Programs);
    // Any run of numeric version parts after .so still gives Programs.
    EXPECT_EQ(spaceFileKindOf("libQt6Core.so.6.4.2"), SpaceFileKind::Programs);
    EXPECT_EQ(spaceFileKindOf("kernel.ko"), SpaceFileKind::Programs);
    // No extension, a dot file, an unknown or overlong extension.
    EXPECT_EQ(spaceFileKindOf("README"), SpaceFileKind::Other);
    EXPECT_EQ(spaceFileKindOf(".png"), SpaceFileKind::Other);
    EXPECT_EQ(spaceFileKindOf("data.qwerty"), SpaceFileKind::Other);
    EXPECT_EQ(spaceFileKindOf("name.averyverylongpng"), SpaceFileKind::Other);
    // A trailing dot leaves an empty extension.
    EXPECT_EQ(spaceFileKindOf("photo.png."), SpaceFileKind::Other);
    // A part after .so that is not all digits does not count as a version.
    EXPECT_EQ(spaceFileKindOf("libfoo.so.x1"), SpaceFileKind::Other);
    // An executable without a known extension is a program; one with an extension keeps its kind.
    EXPECT_EQ(spaceFileKindOf("bash", true), SpaceFileKind::Programs);
    EXPECT_EQ(spaceFileKindOf("script.txt", true), SpaceFileKind::Documents);
}

TEST(SpaceFileKind, FolderTakesTheKindOfMostSpaceOfItsOwnFiles)
{
    TempTree tree;
    // Many small pictures lose to one big film; the film below does not count for its parent.
    for (int i = 0; i < 5; ++i)
        tree.writeSized("media/pic" + std::to_string(i) + ".png", 8192, static_cast<unsigned>(i));
    // Five pictures of 8192 bytes make 40960 bytes, which is less than the 200000-byte film, so
    // media is Video.
    tree.writeSized("media/film.mp4", 200000, 9);
    tree.writeSized("media/music/a.ogg", 30000, 10);
    tree.writeSized("media/music/cover.jpg", 4096, 11);
    tree.writeSized("tools/run", 50000, 12);
    // With the executable bit and no extension, run counts as a program, and its 50000 bytes
    // outweigh the 1000 of notes.txt.
    ASSERT_EQ(::chmod(tree.path("tools/run").c_str(), 0755), 0);
    tree.writeSized("tools/notes.txt", 1000, 13);
    tree.mkdir("empty");
    // Tiny files that take no block on some file systems still decide by length.
    tree.write("tiny/a.md", "x");

    const SpaceTree map = mapFolder(tree.root(), {});
    EXPECT_EQ(kindAt(map, tree.path("media/")), SpaceFileKind::Video);
    EXPECT_EQ(kindAt(map, tree.path("media/music/")), SpaceFileKind::Audio);
    EXPECT_EQ(kindAt(map, tree.path("tools/")), SpaceFileKind::Programs);
    EXPECT_EQ(kindAt(map, tree.path("empty/")), SpaceFileKind::Other);
    EXPECT_EQ(kindAt(map, tree.path("tiny/")), SpaceFileKind::Documents);
    EXPECT_EQ(kindAt(map, tree.root()), SpaceFileKind::Other);  // holds no files itself
    // Fixes SpaceNode at 56 bytes; adding a field would make this check fail.
    EXPECT_EQ(sizeof(SpaceNode), 56u);
}

TEST(SpaceTreeDetach, AncestorsLoseTheFolderTotalsAndOthersStay)
{
    TempTree tree;
    tree.writeSized("a/b/big.bin", 300000, 1);
    tree.writeSized("a/b/c/more.bin", 100000, 2);
    tree.writeSized("a/keep.bin", 50000, 3);
    tree.writeSized("a/sibling/s.bin", 20000, 4);
    SpaceTree map = mapFolder(tree.root(), {});
    const std::uint32_t root = nodeAt(map, tree.root());
    const std::uint32_t a = nodeAt(map, tree.path("a/"));
    const std::uint32_t b = nodeAt(map, tree.path("a/b/"));
    const std::uint32_t sibling = nodeAt(map, tree.path("a/sibling/"));
    // Copies taken before the detach, because node() shows the changed totals afterwards.
    const SpaceNode before = map.node(a);
    const SpaceNode rootBefore = map.node(root);
    const SpaceNode gone = map.node(b);
    // b counts c's file as well, so a node's totals include everything below it.
    ASSERT_EQ(gone.files, 2u);

    ASSERT_TRUE(map.detach(b));
    EXPECT_EQ(map.node(a).diskBytes, before.diskBytes - gone.diskBytes);
    EXPECT_EQ(map.node(a).apparentBytes, before.apparentBytes - gone.apparentBytes);
    EXPECT_EQ(map.node(a).files, before.files - 2);
    EXPECT_EQ(map.node(root).diskBytes, rootBefore.diskBytes - gone.diskBytes);
    EXPECT_EQ(map.node(root).files, rootBefore.files - 2);
    // Only sibling is left under a; keep.bin is a file and not a child node.
    EXPECT_EQ(map.childrenBySize(a), std::vector<std::uint32_t>{sibling});
    // The node stays in the tree with a flag instead of being erased, so other indices keep their
    // meaning.
    EXPECT_TRUE(map.node(b).flags & kSpaceDetached);
    // Its path still reads, and a second detach changes nothing.
    EXPECT_EQ(map.path(b), tree.path("a/b/"));
    EXPECT_FALSE(map.detach(b));
    EXPECT_EQ(map.node(a).diskBytes, before.diskBytes - gone.diskBytes);
    // An index one past the last node gives false.
    EXPECT_FALSE(map.detach(static_cast<std::uint32_t>(map.size())));
}

TEST(SpaceTreeDetach, FirstMiddleLastChildAndRoot)
{
    SpaceTree map;
    // A kNone parent makes a root; a root takes its full path as its name, and a child takes a
    // bare name.
    const std::uint32_t root = map.addFolder(SpaceTree::kNone, "/r/");
    const std::uint32_t x = map.addFolder(root, "x");
    const std::uint32_t y = map.addFolder(root, "y");
    const std::uint32_t z = map.addFolder(root, "z");
    map.addOwn(x, 100, 100, 1, 0);
    map.addOwn(y, 200, 200, 1, 0);
    map.addOwn(z, 300, 300, 1, 0);
    const std::uint32_t other = map.addFolder(SpaceTree::kNone, "/other/");
    // finishTotals adds each folder's own figures into its ancestors, so the root reaches 100 +
    // 200 + 300 = 600.
    map.finishTotals();
    ASSERT_EQ(map.node(root).diskBytes, 600u);

    ASSERT_TRUE(map.detach(y));  // between two siblings
    // Children come biggest first: once y is gone, z (300) comes before x (100).
    EXPECT_EQ(map.childrenBySize(root), (std::vector<std::uint32_t>{z, x}));
    ASSERT_TRUE(map.detach(z));  // the first in the linked order (added last)
    EXPECT_EQ(map.childrenBySize(root), std::vector<std::uint32_t>{x});
    ASSERT_TRUE(map.detach(x));
    EXPECT_TRUE(map.childrenBySize(root).empty());
    EXPECT_EQ(map.node(root).diskBytes, 0u);
    EXPECT_EQ(map.node(root).files, 0u);
    ASSERT_TRUE(map.detach(root));
    // Detaching a root takes it out of roots(), which leaves only the second root.
    EXPECT_EQ(map.roots(), std::vector<std::uint32_t>{other});
}

// Every folder of the map knows which folder it is, listed or only met
// (below the walk's depth), so that an action can refuse a stand-in.
TEST(SpaceTreeIdentity, EachFolderKeepsItsInodeAndItsRootsDevice)
{
    TempTree tree;
    tree.write("a/b/c/file.txt", "x");
    tree.write("a/other/file.txt", "y");
    auto statOf = [&](const std::string& relative) {
        struct stat st {};
        EXPECT_EQ(::lstat(tree.path(relative).c_str(), &st), 0) << relative;
        return st;
    };
    for (bool recurse : {true, false}) {
        // Without recursion only the root and its direct child a/ are met, and a/ is not listed.
        const SpaceTree map = mapFolder(tree.root(), {}, nullptr, recurse);
        std::size_t checked = 0;
        for (const char* relative : {"", "a/", "a/b/", "a/b/c/", "a/other/"}) {
            const std::uint32_t index = nodeAt(map, tree.path(relative));
            if (index == SpaceTree::kNone)
                continue;  // not met without recursion
            const struct stat st = statOf(relative);
            // The inode must match lstat's, whether the folder was walked or only met.
            EXPECT_EQ(map.node(index).inode, static_cast<std::uint64_t>(st.st_ino)) << relative << (recurse ? " walked" : " met");
            EXPECT_EQ(map.device(index), static_cast<std::uint64_t>(st.st_dev)) << relative;
            ++checked;
        }
        // Five folders when recursing, two when not.
        EXPECT_EQ(checked, recurse ? 5u : 2u);
    }
}
