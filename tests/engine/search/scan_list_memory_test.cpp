#include "engine/search/finders.h"
#include "engine/search/folder_cache.h"
#include "engine/search/folder_walker.h"
#include "engine/search/scan_list.h"
#include "recorder.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace dw;
using dwtest::TempTree;

namespace {

// Names a walk may meet that are awkward to keep: a newline, bytes that are
// not UTF-8, Cyrillic, a leading dot, the longest name a file system allows.
const std::vector<std::string>& oddNames()
{
    static const std::vector<std::string> names = {
        "plain.txt", "with\nnewline", std::string("bad\xff\xfe utf8"), "папка с файлами.odt",
        ".hidden", "x", std::string(255, 'n'),
    };
    return names;
}

std::string readAll(int fd)
{
    std::string text;
    char buffer[256];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    ::close(fd);
    return text;
}

TEST(PathStore, EntriesOfInterleavedFoldersKeepTheirOwnPaths)
{
    ScanList list;
    const char* a = list.addFolder("/data/a/");
    const char* b = list.addFolder("/data/b/");
    // The walk goes back to a folder after one below it, as here.
    std::vector<std::string> expected;
    for (int round = 0; round < 3; ++round) {
        for (const std::string& name : oddNames()) {
            const char* folder = round == 1 ? b : a;
            list.append(FileEntry(), folder, name);
            expected.push_back((round == 1 ? "/data/b/" : "/data/a/") + name);
        }
    }
    ASSERT_EQ(list.slots(), expected.size());
    for (std::size_t i = 0; i < list.slots(); ++i) {
        EXPECT_EQ(list[i].path(), expected[i]);
        EXPECT_EQ(list[i].name(), fileNameOf(expected[i]));
        EXPECT_EQ(std::string(list[i].nameData()), list[i].name()) << "the stored name ends with a NUL";
    }
    // One identity per stored folder, so entries of one folder are told apart cheaply.
    EXPECT_EQ(list[0].folderId(), list[1].folderId());
    EXPECT_NE(list[0].folderId(), list[oddNames().size()].folderId());
    EXPECT_EQ(list[0].folderId(), list[2 * oddNames().size()].folderId());
}

TEST(PathStore, ManyLongNamesCrossBlocksAndTheDistanceToTheirMark)
{
    // 40 000 names of 200 bytes in one folder: several blocks, and many
    // times the 16-bit distance one mark can serve.
    ScanList list;
    const std::string deep = "/" + std::string(70'000, 'd') + "/";  // longer than any block share
    const char* folder = list.addFolder(deep);
    for (int i = 0; i < 40'000; ++i)
        list.append(FileEntry(), folder, std::to_string(i) + std::string(200, 'z'));
    for (std::size_t i = 0; i < list.slots(); ++i) {
        ASSERT_EQ(list[i].folder(), deep) << i;
        ASSERT_EQ(list[i].name(), std::to_string(i) + std::string(200, 'z')) << i;
    }
    // A name far longer than any file system allows is still kept whole.
    const std::string huge(300'000, 'h');
    list.append(FileEntry(), folder, huge);
    list.append(FileEntry(), folder, "after");
    EXPECT_EQ(list[list.slots() - 2].name(), huge);
    EXPECT_EQ(list[list.slots() - 1].path(), deep + "after");
}

TEST(PathStore, EntriesWithAPathOfTheirOwnAreStoredByTheList)
{
    ScanList list;
    std::vector<std::string> paths = {"no-folder-part", "/", "/top", "/a/b/", "/a/b/c", "/a/b/d",
                                      "/a/\n/e", std::string("/\xc3/\xff")};
    for (const std::string& path : paths) {
        FileEntry entry;
        entry.setPath(path);
        entry.size = path.size();
        list.append(entry);  // a copy: the entry's own path is freed with it
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(list[i].path(), paths[i]);
        EXPECT_EQ(list[i].size, paths[i].size());
    }
    EXPECT_EQ(list[0].folder(), "");
    EXPECT_EQ(list[0].name(), "no-folder-part");
    EXPECT_EQ(list[1].folder(), "/");
    EXPECT_EQ(list[1].name(), "");
    EXPECT_EQ(list[4].folderId(), list[5].folderId()) << "one folder appended twice in a row is stored once";
    // A NUL ends a name: no file name holds one, and a system call would stop there.
    FileEntry withNul;
    withNul.setPath(std::string("/f/a\0b", 6));
    EXPECT_EQ(withNul.path(), "/f/a");
    EXPECT_EQ(FileEntry().path(), "");
    EXPECT_EQ(FileEntry().folderId(), nullptr);
}

TEST(PathStore, SortingCompactingAndMovingTheListKeepEveryPath)
{
    ScanList list;
    std::map<std::uint64_t, std::string> pathOfSize;
    const char* one = list.addFolder("/one/");
    const char* two = list.addFolder("/два/");
    for (std::uint64_t i = 0; i < 500; ++i) {
        FileEntry entry;
        entry.size = (i * 7919) % 1000;
        const std::string name = "f" + std::to_string(i) + (i % 3 == 0 ? "\n" : "");
        list.append(entry, i % 2 ? one : two, name);
        pathOfSize[entry.size] = (i % 2 ? "/one/" : "/два/") + name;
    }
    for (std::size_t i = 0; i < list.slots(); i += 3)
        list.take(i);
    list.sortBySize();
    ScanList moved = std::move(list);
    ASSERT_EQ(moved.count(), 333u);
    for (std::size_t i = 0; i < moved.slots(); ++i)
        EXPECT_EQ(moved[i].path(), pathOfSize[moved[i].size]);
    moved.sortByName();
    for (std::size_t i = 1; i < moved.slots(); ++i)
        EXPECT_LE(foldCase(moved[i - 1].name()), foldCase(moved[i].name()));

    // Cleared and filled again: only the new paths are there.
    moved.clear();
    moved.append(FileEntry(), moved.addFolder("/new/"), "n");
    ASSERT_EQ(moved.slots(), 1u);
    EXPECT_EQ(moved[0].path(), "/new/n");
}

TEST(PathStore, CopiesOfEntriesKeepOrShareTheirPathsSafely)
{
    auto owned = std::make_unique<FileEntry>();
    owned->setPath("/own/копия.txt");
    owned->inode = 7;
    FileEntry copy = *owned;
    FileEntry assigned;
    assigned.setPath("/old/path");
    assigned = copy;
    owned.reset();  // the copies hold paths of their own
    EXPECT_EQ(copy.path(), "/own/копия.txt");
    EXPECT_EQ(assigned.path(), "/own/копия.txt");
    EXPECT_EQ(assigned.inode, 7u);
    FileEntry& self = assigned;
    assigned = self;
    EXPECT_EQ(assigned.path(), "/own/копия.txt");
    FileEntry taken = std::move(assigned);
    EXPECT_EQ(taken.path(), "/own/копия.txt");
    EXPECT_EQ(assigned.path(), "");

    // A copy of a stored entry shares the list's path; given one of its own, it owns it.
    ScanList list;
    list.append(FileEntry(), list.addFolder("/list/"), "entry");
    FileEntry fromList = list[0];
    EXPECT_EQ(fromList.folderId(), list[0].folderId());
    fromList.setPath("/elsewhere/entry");
    EXPECT_EQ(list[0].path(), "/list/entry");
    EXPECT_EQ(fromList.path(), "/elsewhere/entry");
}

TEST(PathStore, WalkedFilesWithOddNamesAreOpenedByTheirStoredPaths)
{
    TempTree tree;
    std::map<std::string, std::string> contentOf;
    for (const std::string& name : oddNames()) {
        tree.write("a/" + name, "in a: " + name);
        tree.write("a/sub/" + name, "in sub: " + name);
        contentOf[tree.path("a/" + name)] = "in a: " + name;
        contentOf[tree.path("a/sub/" + name)] = "in sub: " + name;
    }
    ScanList list;
    FolderWalker walker;
    WalkOptions options;
    options.highSecurity = false;
    options.includeHidden = true;
    walker.walk(tree.root(), list, options);
    ASSERT_EQ(list.slots(), contentOf.size());
    FolderCache folders(2);
    for (std::size_t i = 0; i < list.slots(); ++i) {
        const auto expected = contentOf.find(list[i].path());
        ASSERT_NE(expected, contentOf.end()) << list[i].path();
        const int fd = folders.openFile(list[i], 0);
        ASSERT_GE(fd, 0) << list[i].path();
        EXPECT_EQ(readAll(fd), expected->second);
    }
}

TEST(PathStore, FolderCacheTellsFoldersByTheirTextNotTheirAddress)
{
    TempTree tree;
    tree.write("one/f", "first");
    tree.write("two/f", "second");
    FolderCache folders(4);
    // Entries with paths of their own: when one is gone, the next may get
    // its memory, and with it the address the cache saw for its folder.
    for (int round = 0; round < 4; ++round) {
        for (const char* folder : {"one/f", "two/f"}) {
            auto entry = std::make_unique<FileEntry>();
            entry->setPath(tree.path(folder));
            const int fd = folders.openFile(*entry, 0);
            ASSERT_GE(fd, 0);
            EXPECT_EQ(readAll(fd), folder[0] == 'o' ? "first" : "second");
        }
    }
}

TEST(ScanListDrop, DroppedEntriesLeaveWhileTheOthersKeepTheirIndices)
{
    ScanList list;
    const char* folder = list.addFolder("/f/");
    for (std::uint64_t i = 0; i < 3000; ++i) {
        FileEntry entry;
        entry.size = i;
        list.append(entry, folder, "n" + std::to_string(i));
    }
    list.take(2500);
    list.dropBefore(1000);
    list.dropBefore(400);  // already gone: nothing changes
    EXPECT_EQ(list.slots(), 3000u);
    EXPECT_EQ(list.count(), 1999u);
    EXPECT_TRUE(list.taken(999));
    EXPECT_FALSE(list.taken(1000));
    EXPECT_EQ(list[1000].size, 1000u);
    EXPECT_EQ(list[2999].path(), "/f/n2999");
    list.dropBefore(2000);
    list.compact();
    ASSERT_EQ(list.slots(), 999u);
    EXPECT_EQ(list[0].path(), "/f/n2000");
    EXPECT_EQ(list[500].size, 2501u);
    list.sortBySize();
    EXPECT_EQ(list[998].size, 2999u);
}

TEST(ScanListDrop, DuplicateSearchThatFreesTheListAsItGoesReportsTheSameGroups)
{
    TempTree tree;
    // More candidates than the search takes in one window (8192), so that
    // entries are freed between windows; every 7th pair differs.
    for (int size = 1; size <= 4300; ++size) {
        const std::string bytes = dwtest::makeBytes(static_cast<std::uint64_t>(size), size);
        tree.write("a/f" + std::to_string(size), bytes);
        tree.write("b/f" + std::to_string(size), size % 7 ? bytes : dwtest::makeBytes(size, size + 1));
    }
    std::vector<std::vector<dwtest::RecordedRow>> reported;
    std::vector<std::size_t> left;
    for (bool lastUse : {false, true}) {
        ScanList list;
        FolderWalker walker;
        WalkOptions walk;
        walk.highSecurity = false;
        walker.walk(tree.root(), list, walk);
        DuplicateOptions options;
        options.lastUseOfList = lastUse;
        options.readerThreads = 2;
        dwtest::RowRecorder rows;
        Progress progress;
        findDuplicates(list, options, progress, rows);
        reported.push_back(rows.of(ResultKind::Duplicates));
        left.push_back(list.count());
    }
    ASSERT_EQ(reported[0].size(), reported[1].size());
    EXPECT_GT(reported[0].size(), 7000u);
    for (std::size_t i = 0; i < reported[0].size(); ++i) {
        EXPECT_EQ(reported[0][i].path, reported[1][i].path);
        EXPECT_EQ(reported[0][i].group, reported[1][i].group);
    }
    EXPECT_GT(left[0], 0u) << "without it, what no group took stays for a later search";
    EXPECT_EQ(left[1], 0u);
}

}  // namespace
