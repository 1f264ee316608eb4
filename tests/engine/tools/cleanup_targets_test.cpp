/*
 * Tests the cleanup rows that cleanupTargets builds from a CleanupEnvironment, their later sizing
 * by sizeCleanupTarget, and the collection and removal of old entries by collectFolderContents,
 * collectTargets and removeCollected. environmentIn points home and both system temporary folders
 * into the TempTree, so the tests never walk a real system folder. Each test then sets the
 * environment fields it needs and finds rows by their name. Collection uses rulesForTree, whose
 * clock runs ahead, so entries aged by kTwoDays count as old.
 */
#include "engine/tools/cleanup_targets.h"

#include "engine/operations/file_operations_fixtures.h"
#include "engine/tools/own_folders.h"
#include "engine/tools/temp_cleaning.h"

#include "engine/search/progress.h"
#include "engine/tools/cleanup_fixtures.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

using dwtest::TempTree;
using dwtest::freshen;
using dwtest::kLater;
using dwtest::kTwoDays;
using dwtest::pathsOf;
using dwtest::rulesForTree;
using dwtest::treeOwner;

namespace {

// Drops the last character, so a folder written with a trailing slash yields the same folder
// without it.
std::string withoutSlash(const std::string& folder) { return folder.substr(0, folder.size() - 1); }

// The real /tmp is never walked here: the system's folders are the tree's too.
dw::CleanupEnvironment environmentIn(const TempTree& tree)
{
    dw::CleanupEnvironment environment;
    environment.home = tree.path("home");
    environment.systemTemp = {tree.path("system-tmp"), tree.path("system-var-tmp")};
    return environment;
}

// Returns null when no row has that name; tests use this to check that a row was left out.
const dw::CleanupTarget* rowNamed(const std::vector<dw::CleanupTarget>& rows, const std::string& name)
{
    auto it = std::find_if(rows.begin(), rows.end(), [&](const dw::CleanupTarget& row) { return row.name == name; });
    return it == rows.end() ? nullptr : &*it;
}

std::size_t indexOf(const std::vector<std::string>& paths, const std::string& path)
{
    // A path that is not found gives paths.size(), which places it after every path that was
    // found.
    return static_cast<std::size_t>(std::find(paths.begin(), paths.end(), path) - paths.begin());
}

}  // namespace

TEST(CleanupTargets, TemporaryFoldersAreListedOnceAndSizedOnce)
{
    TempTree tree;
    tree.writeSized("tmp/a", 1000, 1);
    dw::CleanupEnvironment environment = environmentIn(tree);
    environment.tmpdir = tree.mkdir("tmp");
    // Three spellings of one folder: TMPDIR as made, TEMP with a trailing slash, and TMP the same
    // again.
    environment.temp = environment.tmpdir + "/";  // the same folder written with its slash
    environment.tmp = environment.tmpdir;
    const auto rows = dw::cleanupTargets(environment);
    const dw::CleanupTarget* temporary = rowNamed(rows, "Временные файлы");
    ASSERT_NE(temporary, nullptr);
    EXPECT_EQ(std::count(temporary->folders.begin(), temporary->folders.end(), environment.tmpdir), 1);
    EXPECT_EQ(temporary->folders.front(), environment.tmpdir);
    // The one deduplicated folder, plus system-tmp and system-var-tmp from environmentIn.
    EXPECT_EQ(temporary->folders.size(), 3u);
    // The 1000-byte file is counted once, even though the folder was named three times.
    EXPECT_EQ(temporary->size, 1000u);
    EXPECT_EQ(temporary->description, "Папка содержит временные файлы программ");
    // fromProcess gives /tmp and /var/tmp as the system folders.
    EXPECT_EQ(dw::CleanupEnvironment::fromProcess().systemTemp, (std::vector<std::string>{"/tmp", "/var/tmp"}));
}

TEST(CleanupTargets, LetterCaseMakesAnotherFolder)
{
    TempTree tree;
    dw::CleanupEnvironment environment = environmentIn(tree);
    environment.temp = tree.mkdir("Temp");
    environment.tmp = tree.mkdir("temp");
    // Temp and temp differ only in letter case, so both are kept, in the order TEMP then TMP.
    const auto rows = dw::cleanupTargets(environment);
    const dw::CleanupTarget* temporary = rowNamed(rows, "Временные файлы");
    ASSERT_NE(temporary, nullptr);
    ASSERT_GE(temporary->folders.size(), 2u);
    EXPECT_EQ(temporary->folders[0], environment.temp);
    EXPECT_EQ(temporary->folders[1], environment.tmp);
}

TEST(CleanupTargets, RowsFollowTheXdgFoldersAndNeedTheirFirstFolder)
{
    TempTree tree;
    dw::CleanupEnvironment environment = environmentIn(tree);
    environment.tmpdir = tree.path("missing-tmp");  // the row goes though /tmp exists
    environment.cacheHome = tree.path("cache");
    environment.dataHome = tree.path("data");
    tree.writeSized("cache/app/blob", 3000, 2);
    tree.writeSized("cache/thumbnails/normal/x.png", 500, 3);
    auto rows = dw::cleanupTargets(environment);
    // No temporary-files row appears, because its first folder, TMPDIR, is missing.
    EXPECT_EQ(rowNamed(rows, "Временные файлы"), nullptr);
    // No Recent Documents row yet, because data/RecentDocuments is only written below.
    EXPECT_EQ(rowNamed(rows, "Recent Documents"), nullptr);
    const dw::CleanupTarget* cache = rowNamed(rows, "Кэш приложений");
    const dw::CleanupTarget* thumbnails = rowNamed(rows, "Эскизы изображений");
    ASSERT_NE(cache, nullptr);
    ASSERT_NE(thumbnails, nullptr);
    EXPECT_EQ(cache->folders, std::vector<std::string>{tree.path("cache")});
    // The cache row's 3500 is the 3000-byte blob plus the 500-byte thumbnail under
    // cache/thumbnails. The thumbnail row counts that file again on its own.
    EXPECT_EQ(cache->size, 3500u);
    EXPECT_EQ(thumbnails->size, 500u);

    // Writing here creates data/RecentDocuments, which the second call then lists.
    tree.write("data/RecentDocuments/report.odt.desktop", "x");
    environment.cacheHome.clear();  // falls back to ~/.cache, which does not exist here
    rows = dw::cleanupTargets(environment);
    EXPECT_EQ(rowNamed(rows, "Кэш приложений"), nullptr);
    const dw::CleanupTarget* recent = rowNamed(rows, "Recent Documents");
    ASSERT_NE(recent, nullptr);
    EXPECT_EQ(recent->description, "Папка содеоржит ярлыки недавно открытых документов");
    EXPECT_EQ(recent->folders, std::vector<std::string>{tree.path("data/RecentDocuments")});
}

TEST(CleanupTargets, RecentDocumentsComeFirstAndTheTemporaryFoldersLast)
{
    TempTree tree;
    dw::CleanupEnvironment environment = environmentIn(tree);
    environment.tmpdir = tree.mkdir("tmp");
    tree.mkdir("home/.cache/thumbnails");
    tree.mkdir("home/.local/share/RecentDocuments");
    // With false the rows come back unsized; only their order matters here. Cache and thumbnails
    // come from home/.cache, and Recent Documents from home/.local/share, because cacheHome and
    // dataHome are left empty.
    const auto rows = dw::cleanupTargets(environment, false);
    std::vector<std::string> names;
    for (const dw::CleanupTarget& row : rows)
        names.push_back(row.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Recent Documents", "Кэш приложений", "Эскизы изображений",
                                               "Временные файлы"}));
}

TEST(CleanupTargets, ARelativeTemporaryFolderIsIgnoredWhereverTheProgramRuns)
{
    TempTree tree;
    tree.mkdir("work/scratch");
    tree.mkdir("work/temp");
    tree.mkdir("work/tmp");
    const std::string absolute = tree.mkdir("tmp");
    // getcwd with a null buffer allocates the result, which is why the result is freed after chdir
    // restores the directory.
    char* startedIn = ::getcwd(nullptr, 0);
    ASSERT_EQ(::chdir(tree.path("work").c_str()), 0);
    dw::CleanupEnvironment environment = environmentIn(tree);
    environment.systemTemp.clear();
    // TMPDIR, TEMP and TMP are all relative, and each names an existing folder under work. The
    // system folders were cleared, so nothing else can make the row.
    environment.tmpdir = "scratch";
    environment.temp = "./temp";
    environment.tmp = "tmp/";
    // No row is made, even though each relative name resolves from the current directory.
    EXPECT_EQ(rowNamed(dw::cleanupTargets(environment, false), "Временные файлы"), nullptr);
    // Once one name is absolute, it is the only folder the row lists.
    environment.temp = absolute;
    const auto rows = dw::cleanupTargets(environment, false);
    EXPECT_EQ(::chdir(startedIn), 0);
    std::free(startedIn);
    const dw::CleanupTarget* temporary = rowNamed(rows, "Временные файлы");
    ASSERT_NE(temporary, nullptr);
    EXPECT_EQ(temporary->folders, std::vector<std::string>{absolute});
}

TEST(CleanupTargets, RowsWithoutSizesAreSizedLaterUnlessCancelled)
{
    TempTree tree;
    tree.writeSized("tmp/a", 700, 1);
    tree.writeSized("tmp/sub/b", 300, 2);
    tree.writeSized("system-tmp/c", 50, 3);
    // The link in system-tmp points at tmp/a. If sizing followed it, those 700 bytes would be
    // counted twice.
    ASSERT_EQ(::symlink(tree.path("tmp/a").c_str(), tree.path("system-tmp/link").c_str()), 0);
    dw::CleanupEnvironment environment = environmentIn(tree);
    environment.tmpdir = tree.path("tmp");
    auto rows = dw::cleanupTargets(environment, false);
    ASSERT_FALSE(rows.empty());
    dw::CleanupTarget& temporary = rows.front();
    EXPECT_EQ(temporary.size, 0u);
    // Each of the three folders (tmp, system-tmp and system-var-tmp) has a zero size until it is
    // sized.
    EXPECT_EQ(temporary.folderSizes, (std::vector<std::uint64_t>{0, 0, 0}));

    dw::Progress cancelled;
    cancelled.requestCancel();
    // A progress that was already cancelled makes sizing return false.
    EXPECT_FALSE(dw::sizeCleanupTarget(temporary, &cancelled));

    dw::Progress running;
    ASSERT_TRUE(dw::sizeCleanupTarget(temporary, &running));
    // 1000 is 700 plus the 300 in tmp/sub; 50 is the file in system-tmp; system-var-tmp holds
    // nothing.
    EXPECT_EQ(temporary.folderSizes, (std::vector<std::uint64_t>{1000, 50, 0}));  // the link is not followed
    EXPECT_EQ(temporary.size, 1050u);
    // Without a progress argument, sizing still works, and a second pass gives 1050 again instead
    // of adding to it.
    ASSERT_TRUE(dw::sizeCleanupTarget(temporary));  // sizing again starts from nothing
    EXPECT_EQ(temporary.size, 1050u);
}

TEST(CleanupCollect, TakesOldOwnFilesAndEachFolderAfterItsContents)
{
    TempTree tree;
    for (const char* file : {"top/old.txt", "top/sub/deep/a.bin", "top/sub/b.bin"}) {
        tree.write(file, "data");
        // Each file is aged as soon as it is written. The rules' clock is ahead, so the change
        // time still reads as old.
        tree.age(file, kTwoDays);
    }
    ASSERT_EQ(::chmod(tree.path("top/old.txt").c_str(), 0444), 0);  // read-only is still taken
    // The link is owned by the user and is old. The link itself is listed; its target outside the
    // tree is never visited.
    ASSERT_EQ(::symlink("/etc/hostname", tree.path("top/link").c_str()), 0);
    tree.ownAsUser(tree.path("top/link"));
    tree.age("top/link", kTwoDays);
    // Folders are aged only after everything inside them is written, because adding an entry
    // updates a folder's modification time.
    for (const char* folder : {"top/sub/deep", "top/sub"})
        tree.age(folder, kTwoDays);

    std::vector<dw::CollectedEntry> entries;
    // The walk lists the contents of top, but never top itself.
    dw::collectFolderContents(tree.path("top"), rulesForTree(), entries);
    std::vector<std::string> paths = pathsOf(entries);
    // Sorting checks which paths were collected; the unsorted list below checks their order.
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{tree.path("top/link"), tree.path("top/old.txt"),
                                               tree.path("top/sub"), tree.path("top/sub/b.bin"),
                                               tree.path("top/sub/deep"), tree.path("top/sub/deep/a.bin")}));
    paths = pathsOf(entries);
    // Each file comes before its folder, and each folder before its parent, so removing the list
    // in order empties each folder before the folder is removed.
    EXPECT_LT(indexOf(paths, tree.path("top/sub/deep/a.bin")), indexOf(paths, tree.path("top/sub/deep")));
    EXPECT_LT(indexOf(paths, tree.path("top/sub/deep")), indexOf(paths, tree.path("top/sub")));
    EXPECT_LT(indexOf(paths, tree.path("top/sub/b.bin")), indexOf(paths, tree.path("top/sub")));
}

TEST(CleanupCollect, LeavesHiddenFreshForeignAndSpecialEntriesAndTheFoldersHoldingThem)
{
    TempTree tree;
    const char* old[] = {"top/keep/.hidden", "top/fresh-holder/x", "top/fifo-holder/y", "top/taken.txt"};
    for (const char* file : old) {
        tree.write(file, "data");
        tree.age(file, kTwoDays);
    }
    tree.write("top/fresh-holder/new.log", "just written");
    // freshen moves the times forward to the rules' clock, so new.log counts as just written. It
    // stays, and so does fresh-holder, while the old x beside it is taken.
    freshen(tree, "top/fresh-holder/new.log");
    // A pipe is a special entry. Even when old and owned by the user it stays, and it keeps
    // fifo-holder too.
    ASSERT_EQ(::mkfifo(tree.path("top/fifo-holder/pipe").c_str(), 0600), 0);
    tree.ownAsUser(tree.path("top/fifo-holder/pipe"));
    tree.age("top/fifo-holder/pipe", kTwoDays);
    // An old file whose name starts with a dot stays.
    tree.write("top/.dotfile", "hidden");
    tree.age("top/.dotfile", kTwoDays);
    tree.mkdir("top/.hidden-folder");  // empty and old, but hidden: it stays
    tree.mkdir("top/new-folder");      // empty and just made: some program's, still in use
    freshen(tree, "top/new-folder");
    // Only root can give a file to another account. The file is owned by uid 0, not by
    // treeOwner(), so it stays.
    if (TempTree::runningAsRoot()) {
        tree.write("top/foreign.txt", "root's");
        ASSERT_EQ(::lchown(tree.path("top/foreign.txt").c_str(), 0, 0), 0);
        tree.age("top/foreign.txt", kTwoDays);
    }
    for (const char* folder : {"top/keep", "top/fresh-holder", "top/fifo-holder", "top/.hidden-folder"})
        tree.age(folder, kTwoDays);

    std::vector<dw::CollectedEntry> entries;
    dw::collectFolderContents(tree.path("top"), rulesForTree(), entries);
    std::vector<std::string> paths = pathsOf(entries);
    std::sort(paths.begin(), paths.end());
    // Only the three plain old files are taken. keep stays because it holds the hidden .hidden,
    // and no holder folder is taken.
    EXPECT_EQ(paths, (std::vector<std::string>{tree.path("top/fifo-holder/y"), tree.path("top/fresh-holder/x"),
                                               tree.path("top/taken.txt")}));
}

TEST(CleanupCollect, NeverTakesAFolderBeingEmptiedNorAPathTwice)
{
    TempTree tree;
    tree.write("outer/inner/file", "x");
    tree.age("outer/inner/file", kTwoDays);
    tree.age("outer/inner", kTwoDays);
    // The outer folder is given once without its slash and twice in all, with inner between.
    const std::string outer = withoutSlash(tree.path("outer/"));
    const std::string inner = tree.path("outer/inner");
    const auto paths = pathsOf(dw::collectTargets({outer, inner, outer}, rulesForTree()));
    // The file comes once. Neither inner nor outer is taken, even though both are old, because
    // each one is a folder being emptied.
    EXPECT_EQ(paths, std::vector<std::string>{tree.path("outer/inner/file")});
}

TEST(CleanupCollect, NothingForAMissingFolder)
{
    TempTree tree;
    std::vector<dw::CollectedEntry> entries;
    // A folder that does not exist adds nothing and raises no error.
    dw::collectFolderContents(tree.path("absent"), rulesForTree(), entries);
    EXPECT_TRUE(entries.empty());
}

TEST(CleanupCollect, AFileUnpackedAMinuteAgoIsFreshWhateverItsModificationTime)
{
    // An archive keeps its files' old modification times; their change time
    // tells when they came. Neither they nor their folder are taken until a
    // day has passed since then.
    TempTree tree;
    tree.write("top/unpacked/old-inside.txt", "from the archive");
    // The modification times are set 400 days back, but the change time stays at the moment of
    // writing.
    tree.age("top/unpacked/old-inside.txt", 400 * 24 * 60 * 60);
    tree.age("top/unpacked", 400 * 24 * 60 * 60);
    const std::time_t now = std::time(nullptr);
    std::vector<dw::CollectedEntry> entries;
    // With a clock only an hour ahead, the change time is under a day old, so nothing is taken.
    dw::collectFolderContents(tree.path("top"), {treeOwner(), now + 60 * 60}, entries);
    EXPECT_TRUE(entries.empty()) << entries.front().path;

    // entries is reused; it is still empty after the first call, so it holds only this call's
    // results. The clock is now 25 hours ahead, so the file and then its folder are taken.
    dw::collectFolderContents(tree.path("top"), rulesForTree(), entries);
    ASSERT_EQ(pathsOf(entries), (std::vector<std::string>{tree.path("top/unpacked/old-inside.txt"),
                                                          tree.path("top/unpacked")}));
    struct stat st {};
    ASSERT_EQ(::lstat(tree.path("top/unpacked").c_str(), &st), 0);
    // The entry records the folder's own inode, device and type, as lstat gives them.
    EXPECT_EQ(entries.back().inode, st.st_ino);
    EXPECT_EQ(entries.back().device, st.st_dev);
    EXPECT_EQ(entries.back().type, static_cast<mode_t>(S_IFDIR));
}

TEST(CleanupTargets, OwnFoldersReachedThroughLinksAreListedWhereTheyCanBeEmptied)
{
    // TMPDIR and ~/.cache as links to the user's folders elsewhere: the rows
    // name the real folders, so what is collected can also be removed.
    TempTree tree;
    tree.write("scratch/tmp/old.bin", "old");
    tree.age("scratch/tmp/old.bin", kTwoDays);
    tree.mkdir("scratch/cache");
    tree.mkdir("home");
    // TMPDIR and ~/.cache become links to folders under scratch. Below, the links are given to the
    // user.
    ASSERT_EQ(::symlink(tree.path("scratch/tmp").c_str(), tree.path("tmp-link").c_str()), 0);
    ASSERT_EQ(::symlink(tree.path("scratch/cache").c_str(), tree.path("home/.cache").c_str()), 0);
    for (const char* link : {"tmp-link", "home/.cache"})
        tree.ownAsUser(tree.path(link));
    dw::CleanupEnvironment environment = environmentIn(tree);
    // Sets the account whose links may be resolved, to the same owner the links were given.
    environment.user = treeOwner();
    environment.tmpdir = tree.path("tmp-link");
    environment.tmp = tree.path("scratch/tmp/");  // the same folder by its real name: listed once
    char* real = ::realpath(tree.path("scratch").c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    const std::string scratch = real;  // the tree itself may lie behind a link
    std::free(real);
    const auto rows = dw::cleanupTargets(environment, false);
    const dw::CleanupTarget* temporary = rowNamed(rows, "Временные файлы");
    ASSERT_NE(temporary, nullptr);
    // The row names the link's real target, with any link above the tree resolved as well.
    EXPECT_EQ(temporary->folders.front(), scratch + "/tmp");
    EXPECT_EQ(std::count(temporary->folders.begin(), temporary->folders.end(), scratch + "/tmp"), 1);
    const dw::CleanupTarget* cache = rowNamed(rows, "Кэш приложений");
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->folders, std::vector<std::string>{scratch + "/cache"});

    const auto collected = dw::collectTargets({temporary->folders.front()}, rulesForTree());
    dwtest::ScriptedPrompts prompts;
    // The collected file is removed through the resolved path, so exactly one entry is done and
    // none is left.
    const dw::OperationReport report = dw::removeCollected(collected, rulesForTree(), dw::TempDisposal::Delete, prompts);
    EXPECT_EQ(report.done, 1u);
    EXPECT_TRUE(report.left.empty());
    EXPECT_FALSE(dwtest::exists(tree.path("scratch/tmp/old.bin")));
}

TEST(CleanupTargets, ALinkToAnotherAccountsFolderIsNotResolved)
{
    // Skipped unless run as root.
    if (!TempTree::runningAsRoot())
        GTEST_SKIP() << "needs root to own folders as two accounts";
    TempTree tree;
    tree.mkdir("theirs");
    // The folder belongs to uid 0, while the link to it belongs to the user.
    ASSERT_EQ(::lchown(tree.path("theirs").c_str(), 0, 0), 0);
    ASSERT_EQ(::symlink(tree.path("theirs").c_str(), tree.path("link-to-theirs").c_str()), 0);
    tree.ownAsUser(tree.path("link-to-theirs"));
    tree.mkdir("mine");
    ASSERT_EQ(::symlink(tree.path("mine").c_str(), tree.path("planted").c_str()), 0);
    // The link that leads to the user's own folder is owned by an account other than userUid().
    ASSERT_EQ(::lchown(tree.path("planted").c_str(), TempTree::userUid() + 1, 0), 0);
    // A target owned by another account is not resolved, so the link's own path comes back
    // unchanged.
    EXPECT_EQ(dw::resolvedOwnFolder(tree.path("link-to-theirs"), TempTree::userUid()), tree.path("link-to-theirs"));
    // A link another account planted is not followed, even to one's own folder.
    EXPECT_EQ(dw::resolvedOwnFolder(tree.path("planted"), TempTree::userUid()), tree.path("planted"));
    // A path that does not exist comes back as given.
    EXPECT_EQ(dw::resolvedOwnFolder(tree.path("missing"), TempTree::userUid()), tree.path("missing"));
}
