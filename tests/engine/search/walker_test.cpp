/*
 * Tests FolderWalker's recording rules, platform::isSystemFile, folderSize, isInExcludedFolder and
 * matchesMask against small trees built in a temporary folder. walkNames runs one walker over each
 * scope folder in turn into a shared list. It returns paths relative to the tree root, which the
 * tests compare in walk order or after sorting. Most walks use lowSecurity, so only the option
 * under test changes what is recorded.
 */
#include "engine/search/folder_walker.h"
#include "platform/file_status.h"
#include "engine/operations/file_operations_mounts.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

using namespace dw;
using dwtest::TempTree;

namespace {

// Names keep the order of the list slots. The root prefix is cut by length, so each recorded path
// is expected to start with tree.root().
std::vector<std::string> walkNames(const TempTree& tree, WalkOptions options, std::vector<std::string> scope = {})
{
    ScanList list;
    FolderWalker walker;
    if (scope.empty())
        scope.push_back(tree.root());
    for (const auto& folder : scope)
        walker.walk(folder, list, options);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < list.slots(); ++i)
        names.push_back(list[i].path().substr(tree.root().size()));
    return names;
}

bool contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Keeps protected files and sets folder rows and recursion as asked; other fields keep their
// defaults.
WalkOptions lowSecurity(bool folders = false, bool recurse = true)
{
    WalkOptions options;
    options.includeFolders = folders;
    options.recurse = recurse;
    options.highSecurity = false;
    return options;
}

}  // namespace

TEST(FolderWalker, DotNamesAreLeftToCollectPaths)
{
    TempTree tree;
    tree.write(".profile", "x");
    tree.write(".cache/inside.txt", "x");
    tree.write("seen.txt", "x");
    // Without includeHidden, even with folder rows on, the dot file, the dot folder and all within
    // it are left out, leaving only seen.txt.
    auto names = walkNames(tree, lowSecurity(true));
    EXPECT_EQ(names, std::vector<std::string>{"seen.txt"});

    std::vector<std::string> paths;
    FolderWalker walker;
    // collectPaths is not bound by that rule: it returns 4, and it lists both dot paths once each,
    // including the one inside the dot folder.
    EXPECT_EQ(walker.collectPaths(tree.root(), "*.*", &paths, true, true), 4u);
    EXPECT_TRUE(std::count(paths.begin(), paths.end(), tree.path(".cache/inside.txt")) == 1);
    EXPECT_TRUE(std::count(paths.begin(), paths.end(), tree.path(".profile")) == 1);
}

TEST(FolderWalker, TheHiddenOptionWalksDotNamesAtEveryDepth)
{
    TempTree tree;
    tree.write(".profile", "x");
    tree.write(".cache/inside.txt", "x");
    tree.write("work/.git/HEAD", "x");
    tree.write("work/seen.txt", "x");
    WalkOptions hidden = lowSecurity(true);
    hidden.includeHidden = true;
    // With includeHidden, dot names are walked at the top and below an ordinary folder alike, and
    // dot folders are entered.
    std::vector<std::string> names = walkNames(tree, hidden);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".cache", ".cache/inside.txt", ".profile", "work", "work/.git",
                                               "work/.git/HEAD", "work/seen.txt"}));
    // The rows of dot names carry the hidden attribute, so the list shows them in its colour.
    ScanList list;
    FolderWalker walker;
    walker.walk(tree.root(), list, hidden);
    for (std::size_t i = 0; i < list.slots(); ++i)
        EXPECT_EQ((list[i].attributes & attr::Hidden) != 0, list[i].name().front() == '.') << list[i].path();

    WalkOptions without = lowSecurity(true);
    names = walkNames(tree, without);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"work", "work/seen.txt"}));
    // A dot folder named as the scope itself is walked: the caller chose it.
    EXPECT_EQ(walkNames(tree, lowSecurity(), {tree.path(".cache/")}), std::vector<std::string>{".cache/inside.txt"});
}

TEST(FolderWalker, HighSecurityLeavesOutProtectedFiles)
{
    TempTree tree;
    // Protected files go by extension, regardless of case: exe, SYS, inf, so and ko are left out,
    // and libz.so.1 too. notes.solution is kept, so the extension must match whole.
    for (const char* name : {"setup.exe", "driver.SYS", "README.inf", "archive.zip", "libz.so.1", "libq.so",
                             "mod.ko", "SYS", "notes.solution"})
        tree.write(name, "x");
    WalkOptions high = lowSecurity();
    high.highSecurity = true;
    auto names = walkNames(tree, high);
    std::sort(names.begin(), names.end());
    // "SYS" has no extension: only what follows a dot of the name counts.
    EXPECT_EQ(names, (std::vector<std::string>{"SYS", "archive.zip", "notes.solution"}));
    EXPECT_EQ(walkNames(tree, lowSecurity()).size(), 9u);
}

TEST(FolderWalker, SystemAccountsProtectOnlyFromOtherUsers)
{
    if (!TempTree::runningAsRoot())
        GTEST_SKIP() << "needs root to give files to a system account";
    // A tree unpacked by root: root's own files are ordinary files to root.
    TempTree tree;
    for (const char* name : {"unpacked/a.txt", "unpacked/b.txt", "mine.txt"})
        ASSERT_EQ(::lchown(tree.write(name, "x").c_str(), 0, 0), 0);
    ASSERT_EQ(::lchown(tree.path("unpacked").c_str(), 0, 0), 0);
    WalkOptions high = lowSecurity();
    high.highSecurity = true;
    ScanList asRoot;
    FolderWalker rootWalker;
    // Root walking root's own tree with highSecurity on gets all three files, with nothing counted
    // as left out.
    EXPECT_EQ(rootWalker.walk(tree.root(), asRoot, high), 3u);
    EXPECT_EQ(rootWalker.protectedLeftOut(), 0u);

    // To an ordinary user the same files belong to the system and are left out, and counted.
    tree.write("users.txt", "x");
    EXPECT_TRUE(TempTree::runAsUser([&] {
        ScanList list;
        FolderWalker walker;
        return walker.walk(tree.root(), list, high) == 1 && list[0].name() == "users.txt" &&
               walker.protectedLeftOut() == 3;
    }));
    // With the filter off, the same tree gives all four files to root.
    EXPECT_EQ(walkNames(tree, lowSecurity()).size(), 4u);
}

TEST(FileStatus, TheSystemsOwnFoldersHoldSystemFiles)
{
    // A regular file owned by the current user still counts as a system file when its folder, or
    // its own name at /, is one of the system locations.
    struct stat mine {};
    mine.st_uid = ::geteuid();
    mine.st_mode = S_IFREG | 0644;
    for (auto [folder, name] : std::vector<std::pair<const char*, const char*>>{
             {"/usr/lib/", "libc.so"}, {"/etc/", "passwd"}, {"/lib64/", "ld.so"}, {"/var/log/", "syslog"},
             {"/", "boot"}, {"/", "var"}, {"/opt/app/", "run"}, {"/sbin/", "init"}, {"/bin/", "sh"}})
        EXPECT_TRUE(platform::isSystemFile(mine, folder, name)) << folder << name;
    // Near misses: /var/tmp, tmp under /var or /, and usr or etc nested below ordinary folders are
    // not system locations, although /var and /var/log are.
    for (auto [folder, name] : std::vector<std::pair<const char*, const char*>>{
             {"/var/tmp/", "scratch"}, {"/var/", "tmp"}, {"/home/u/usr/", "x"}, {"/tmp/etc/", "x"}, {"/", "tmp"},
             {"/srv/", "data"}})
        EXPECT_FALSE(platform::isSystemFile(mine, folder, name)) << folder << name;
    // statPath sets the System attribute for a real file in /etc.
    EXPECT_TRUE(platform::statPath("/etc/passwd")->attributes & attr::System);
}

TEST(FolderWalker, FoldersPrecedeTheirContentsAndRecursionIsOptional)
{
    TempTree tree;
    tree.write("top.txt", "x");
    tree.write("sub/inner.txt", "x");
    tree.write("sub/deeper/leaf.txt", "x");

    // Five rows: sub, sub/deeper and the three files, with each folder row placed before its own
    // contents.
    auto names = walkNames(tree, lowSecurity(true));
    ASSERT_EQ(names.size(), 5u);
    auto at = [&](const std::string& n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
    EXPECT_LT(at("sub"), at("sub/inner.txt"));
    EXPECT_LT(at("sub/deeper"), at("sub/deeper/leaf.txt"));
    EXPECT_EQ(std::count(names.begin(), names.end(), "sub"), 1);

    auto noFolders = walkNames(tree, lowSecurity(false));
    EXPECT_FALSE(contains(noFolders, "sub"));
    EXPECT_EQ(noFolders.size(), 3u);

    // With recursion off, only the scope folder's own files are kept.
    auto flat = walkNames(tree, lowSecurity(false, false));
    EXPECT_EQ(flat, std::vector<std::string>{"top.txt"});
}

TEST(FolderWalker, NeverFollowsLinksNorRecordsSpecialFiles)
{
    TempTree tree;
    tree.write("real/file.txt", "x");
    ASSERT_EQ(::symlink(tree.path("real").c_str(), tree.path("real/loop").c_str()), 0);
    ASSERT_EQ(::symlink("/", tree.path("root-link").c_str()), 0);
    ASSERT_EQ(::symlink(tree.path("real/file.txt").c_str(), tree.path("file-link").c_str()), 0);
    ASSERT_EQ(::mkfifo(tree.path("pipe").c_str(), 0600), 0);

    // The loop link back into real, the link to /, the file link and the fifo are all left out.
    // Only the real folder and its file are recorded, and nothing below root-link is entered.
    auto names = walkNames(tree, lowSecurity(true));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"real", "real/file.txt"}));
    // Without folder entries the walk goes by the types the listing gives.
    EXPECT_EQ(walkNames(tree, lowSecurity(false)), (std::vector<std::string>{"real/file.txt"}));
}

// A folder whose listing takes many reads: every entry is met once, files
// and subfolders alike.
TEST(FolderWalker, LargeFoldersAreListedWhole)
{
    TempTree tree;
    const std::string longName(120, 'n');
    // 1500 names of about 124 bytes each overflow a single read of the listing. The expected count
    // is those files plus last.txt, and, with folder rows, big and big/sub.
    constexpr int kFiles = 1500;
    for (int i = 0; i < kFiles; ++i)
        tree.write("big/" + longName + std::to_string(i), "x");
    tree.write("big/sub/last.txt", "x");
    for (const bool folders : {false, true}) {
        auto names = walkNames(tree, lowSecurity(folders));
        std::sort(names.begin(), names.end());
        // Sorted names with no adjacent duplicates show that no entry was met twice across reads.
        EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
        EXPECT_EQ(names.size(), kFiles + 1u + (folders ? 2u : 0u));
        EXPECT_TRUE(contains(names, "big/sub/last.txt"));
    }
}

// Each folder is walked in byte order of its names, whatever order its file
// system lists them in (ext4 by hash, tmpfs newest first): names made in
// order and in reverse, on the temporary folder and on a tmpfs of its own.
TEST(FolderWalker, EveryFileSystemGivesTheSameOrder)
{
    // Depth first, each folder in byte order: "a" and its files come before
    // "a b", capitals before small letters, Cyrillic after Latin.
    const std::vector<std::string> expected = {"B",     "a/0", "a/1",      "a/10",     "a/2",
                                               "a b",   "b",   "b.txt",    "\xc3\xa4", "\xd1\x8f/x"};
    // Writes the expected names in order or reversed, so the creation order cannot give the
    // expected order by chance.
    auto make = [&](TempTree& tree, const std::string& base, bool reversed) {
        std::vector<std::string> order = expected;
        if (reversed)
            std::reverse(order.begin(), order.end());
        for (const std::string& name : order)
            tree.write(base + name, "x");
    };
    // Walks only the base folder and strips base from each name, so the names compare directly
    // with expected.
    auto walkedBelow = [](const TempTree& tree, const std::string& base) {
        std::vector<std::string> names = walkNames(tree, lowSecurity(), {tree.path(base)});
        for (std::string& name : names)
            name.erase(0, base.size());
        return names;
    };
    TempTree tree;
    for (const bool reversed : {false, true}) {
        const std::string base = reversed ? "made-reversed/" : "made-in-order/";
        make(tree, base, reversed);
        EXPECT_EQ(walkedBelow(tree, base), expected) << base;
        std::vector<std::string> collected;
        FolderWalker walker;
        // collectPaths with mask * must return the same names in the same order.
        walker.collectPaths(tree.path(base), "*", &collected, false, true);
        for (std::string& name : collected)
            name.erase(0, tree.path(base).size());
        EXPECT_EQ(collected, expected) << base;
    }

    tree.mkdir("tmpfs");
    // The tmpfs is mounted for the test user; when that fails, as it does without root, the rest
    // is skipped.
    auto mount = dwtest::ScopedMount::tmpfs(tree.path("tmpfs"), TempTree::userUid());
    if (!mount)
        GTEST_SKIP() << "mounting a tmpfs needs root; the temporary folder's own order was checked";
    make(tree, "tmpfs/", false);
    EXPECT_EQ(walkedBelow(tree, "tmpfs/"), expected) << "tmpfs lists newest first";
}

TEST(FolderWalker, NestedScopeFoldersAreListedOnce)
{
    TempTree tree;
    tree.write("a/one.txt", "x");
    tree.write("a/b/two.txt", "x");
    // Whichever of a/ and a/b/ comes first, the one walker records one.txt and two.txt once each.
    // a/b is not listed twice, whether it is met from a/ or walked again as its own scope.
    auto outerFirst = walkNames(tree, lowSecurity(), {tree.path("a/"), tree.path("a/b/")});
    EXPECT_EQ(outerFirst.size(), 2u);
    auto innerFirst = walkNames(tree, lowSecurity(), {tree.path("a/b/"), tree.path("a/")});
    EXPECT_EQ(innerFirst.size(), 2u);
}

TEST(FolderWalker, OddNamesAndDeepTrees)
{
    TempTree tree;
    // Names with a space, non-ASCII letters, a newline, or bytes that are not valid UTF-8 must
    // each come back unchanged. A file 300 folders deep, 600 bytes of relative path, must still be
    // found.
    std::vector<std::string> odd = {"with space.txt", "строка.txt", "new\nline.txt", std::string("bad\xff\xfe.bin")};
    for (const auto& name : odd)
        tree.write(name, "x");
    std::string deep;
    for (int i = 0; i < 300; ++i)
        deep += "d/";
    tree.write(deep + "bottom.txt", "x");

    auto names = walkNames(tree, lowSecurity());
    for (const auto& name : odd)
        EXPECT_TRUE(contains(names, name)) << name;
    EXPECT_TRUE(contains(names, deep + "bottom.txt"));
}

TEST(FolderWalker, UnreadableFoldersAreSkippedAndCounted)
{
    TempTree tree;
    tree.write("open/a.txt", "x");
    tree.write("closed/b.txt", "x");
    // Mode 0 on closed blocks only non-root users, so the check runs as the test user.
    ASSERT_EQ(::chmod(tree.path("closed").c_str(), 0), 0);
    EXPECT_TRUE(TempTree::runAsUser([&] {
        ScanList list;
        FolderWalker walker;
        FolderWalker other;
        // From the root, closed is skipped and counted while open/a.txt is recorded. Walked as the
        // scope itself, closed yields nothing and topFolderReadable turns false.
        return walker.walk(tree.root(), list, lowSecurity()) == 1 && walker.skipped() == 1 &&
               other.walk(tree.path("closed/"), list, lowSecurity()) == 0 && !other.topFolderReadable();
    }));
}

TEST(FolderWalker, CancelStopsTheWalk)
{
    TempTree tree;
    for (int i = 0; i < 50; ++i)
        tree.write("f" + std::to_string(i), "x");
    Progress progress;
    // Cancel is requested before the walk starts, so none of the 50 files is recorded.
    progress.requestCancel();
    ScanList list;
    FolderWalker walker(&progress);
    EXPECT_EQ(walker.walk(tree.root(), list, lowSecurity()), 0u);
}

TEST(FolderWalker, FolderSizeSumsFilesWithoutFollowingLinks)
{
    TempTree tree;
    tree.write("a", std::string(1000, 'x'));
    tree.write("sub/b", std::string(234, 'x'));
    ASSERT_EQ(::symlink(tree.path("a").c_str(), tree.path("sub/link").c_str()), 0);
    // 1000 + 234 = 1234 for the root. sub/link points at the 1000-byte a, so sub stays 234 instead
    // of 1234.
    EXPECT_EQ(folderSize(tree.root()), 1234u);
    EXPECT_EQ(folderSize(tree.path("sub")), 234u);
}

TEST(ExcludedFolders, MatchTheFolderAndBelowButNoSibling)
{
    std::vector<std::string> folders = {"/data/tmp/"};
    EXPECT_TRUE(isInExcludedFolder(folders, "/data/tmp/a.txt"));
    EXPECT_TRUE(isInExcludedFolder(folders, "/data/tmp/deep/a.txt"));
    // The folder's own path without the trailing slash also counts as inside.
    EXPECT_TRUE(isInExcludedFolder(folders, "/data/tmp"));
    // tmp2 shares the prefix but is a sibling. Comparison is case-sensitive and must start at the
    // beginning of the path.
    EXPECT_FALSE(isInExcludedFolder(folders, "/data/tmp2/x"));
    EXPECT_FALSE(isInExcludedFolder(folders, "/data/TMP/a.txt"));
    EXPECT_FALSE(isInExcludedFolder(folders, "/other/data/tmp/a.txt"));
    EXPECT_FALSE(isInExcludedFolder({}, "/data/tmp/a.txt"));
    // A bare / excludes nothing, while an entry without a trailing slash, /usr, still covers
    // /usr/lib.
    EXPECT_FALSE(isInExcludedFolder({"/"}, "/etc/passwd"));
    EXPECT_TRUE(isInExcludedFolder({"/x/", "/usr"}, "/usr/lib/a.so"));
}

TEST(MaskMatch, WildcardsIgnoreCaseAndDotlessNames)
{
    // *.* and readme.* accept a name with no dot, and letters match regardless of case, Cyrillic
    // included.
    EXPECT_TRUE(matchesMask("README", "*.*"));
    EXPECT_TRUE(matchesMask("README", "readme.*"));
    EXPECT_TRUE(matchesMask("a.TMP", "*.tmp"));
    EXPECT_TRUE(matchesMask("~a.doc", "~*.*"));
    EXPECT_FALSE(matchesMask("a.doc", "~*.*"));
    // ? matches exactly one character, so abc.c fails a?.c. The Cyrillic letter, multi-byte in
    // UTF-8, still counts as one.
    EXPECT_TRUE(matchesMask("ab.c", "a?.c"));
    EXPECT_FALSE(matchesMask("abc.c", "a?.c"));
    EXPECT_TRUE(matchesMask("Отчёт.TMP", "отчёт.*"));
    EXPECT_TRUE(matchesMask("ж.txt", "?.txt"));
    // Many stars against a long run of a: with a b at the end the name matches, and without one it
    // fails.
    EXPECT_TRUE(matchesMask("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*b*"));
    EXPECT_FALSE(matchesMask("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "*a*a*a*a*a*a*a*b*"));
}
