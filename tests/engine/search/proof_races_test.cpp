// The byte proof under files that change while it reads them, and one file
// seen twice through an overlay mount: neither may make a false group.
#include "engine/search/content_proof.h"
#include "engine/search/finders.h"
#include "engine/search/folder_walker.h"
#include "recorder.h"
#include "support/shared_mapping.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

using namespace dw;
using dwtest::SharedMapping;
using dwtest::TempTree;

namespace {

constexpr std::size_t kPiece = 4096;
constexpr std::size_t kFileSize = 4 * kPiece;  // read in four pieces

using Groups = std::vector<std::vector<std::vector<std::size_t>>>;

ScanList walk(const std::vector<std::string>& folders)
{
    ScanList list;
    FolderWalker walker;
    WalkOptions options;
    options.highSecurity = false;
    for (const std::string& folder : folders)
        walker.walk(folder, list, options);
    list.sortByName();
    return list;
}

void pokeByte(const std::string& path, std::size_t offset, char byte)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::pwrite(fd, &byte, 1, static_cast<off_t>(offset)), 1);
    ::close(fd);
}

// Proves one candidate set of the walked files in name order, with one
// reader thread reading pieces of kPiece bytes; `afterPiece` runs between pieces.
Groups prove(const ScanList& list, const PieceRead& afterPiece, std::uint64_t& unreadable,
             ProofSettings settings = {})
{
    std::vector<const FileEntry*> set;
    for (std::size_t i = 0; i < list.slots(); ++i)
        set.push_back(&list[i]);
    settings.afterPiece = afterPiece;
    ReaderPool pool(1, kPiece);
    Groups groups;
    unreadable = 0;
    EXPECT_TRUE(proveCandidateSets({set}, pool, nullptr, settings, groups, unreadable));
    return groups;
}

class ProofRaces : public ::testing::Test {
protected:
    // Files last changed an hour ago, so that a change now moves their times.
    std::string write(const std::string& name, const std::string& content)
    {
        const std::string path = tree.write(name, content);
        tree.age(name, 3600);
        return path;
    }

    TempTree tree;
    const std::string content = dwtest::makeBytes(kFileSize, 3);
};

}  // namespace

TEST_F(ProofRaces, AFileRewrittenBetweenPiecesIsNeverProvedEqual)
{
    write("a", content);
    std::string other = content;
    other[2 * kPiece + 10] ^= 1;  // differs in its third piece
    const std::string b = write("b", other);
    write("c", content);
    ScanList list = walk({tree.root()});

    // Once "b"'s first piece is read, it is rewritten in place: its first
    // piece now differs and its third matches. It never equals "a", yet each
    // piece read matches the piece of "a" read beside it.
    bool rewritten = false;
    std::uint64_t unreadable = 0;
    Groups groups = prove(list, [&](const FileEntry& file, std::uint64_t offset) {
        if (rewritten || file.path() != b || offset != 0)
            return;
        rewritten = true;
        pokeByte(b, 10, static_cast<char>(content[10] ^ 1));
        pokeByte(b, 2 * kPiece + 10, content[2 * kPiece + 10]);
    }, unreadable);
    ASSERT_TRUE(rewritten);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0], (std::vector<std::vector<std::size_t>>{{0, 2}}));
    EXPECT_EQ(unreadable, 1u);
}

TEST_F(ProofRaces, AFirstFileThatChangesSizeOrBreaksDropsOutAndTheOthersStillGroup)
{
    const std::string first = write("a", content);
    write("b", content);
    write("c", content);
    write("d", dwtest::makeBytes(kFileSize, 4));
    ScanList list = walk({tree.root()});

    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const std::vector<Case> cases = {
        {"grows", [&] { pokeByte(first, kFileSize, 'x'); }},
        {"is cut short", [&] { ASSERT_EQ(::truncate(first.c_str(), kPiece), 0); }},
    };
    for (const Case& change : cases) {
        tree.write("a", content);
        tree.age("a", 3600);
        list = walk({tree.root()});
        bool done = false;
        std::uint64_t unreadable = 0;
        Groups groups = prove(list, [&](const FileEntry& file, std::uint64_t offset) {
            if (!done && file.path() == first && offset == kPiece) {
                done = true;
                change.change();
            }
        }, unreadable);
        ASSERT_TRUE(done) << change.what;
        ASSERT_EQ(groups.size(), 1u) << change.what;
        EXPECT_EQ(groups[0], (std::vector<std::vector<std::size_t>>{{1, 2}})) << change.what;
        EXPECT_EQ(unreadable, 1u) << change.what;
    }
}

// A file written through a shared mapping keeps its size and times, so a
// piece written after it was compared leaves no trace in its status: its
// group's files are read again (whole while small, else their last piece)
// before the group is reported, and a file read differently the second time
// leaves the group.
TEST_F(ProofRaces, AFileWrittenThroughAMappingAfterItsPiecesMatchedLeavesItsGroup)
{
    struct Case {
        const char* what;
        std::uint64_t wholeUpTo;  // files of at most this size are read again whole
        std::size_t offset;       // where the mapped file changes once its last piece is compared
        std::size_t files;
        std::vector<std::vector<std::size_t>> expected;  // the groups of the one set
    };
    const Case cases[] = {
        {"read again whole, three copies", 1u << 20, 10, 3, {{0, 2}}},
        {"read again whole, two copies", 1u << 20, 10, 2, {}},
        {"its last piece read again", 0, kFileSize - 1, 3, {{0, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempTree files;
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < c.files; ++i) {
            paths.push_back(files.write(std::string(1, static_cast<char>('a' + i)), content));
            files.age(paths.back().substr(files.root().size()), 3600);
        }
        SharedMapping mapped(paths[1]);
        ScanList list = walk({files.root()});
        ProofSettings settings;
        settings.rereadWholeUpTo = c.wholeUpTo;
        settings.rereadTail = kPiece;
        bool written = false;
        std::uint64_t unreadable = 0;
        Groups groups = prove(list, [&](const FileEntry& file, std::uint64_t offset) {
            if (!written && file.path() == paths[1] && offset + kPiece == kFileSize) {
                written = true;
                mapped.flip(c.offset);
            }
        }, unreadable, settings);
        ASSERT_TRUE(written);
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(groups[0], c.expected);
        EXPECT_EQ(unreadable, 1u);
    }
}

TEST_F(ProofRaces, ALowerFileAndItsOverlayViewAreOneFile)
{
    tree.write("lower/data.bin", content);
    tree.write("lower/other.bin", dwtest::makeBytes(kFileSize, 9));
    tree.write("elsewhere/copy.bin", content);
    tree.mkdir("upper");
    tree.mkdir("work");
    tree.mkdir("merged");
    const std::string options = "lowerdir=" + tree.path("lower") + ",upperdir=" + tree.path("upper") +
                                ",workdir=" + tree.path("work");
    if (::mount("overlay", tree.path("merged").c_str(), "overlay", 0, options.c_str()) != 0)
        GTEST_SKIP() << "an overlay mount needs root and overlayfs (" << std::strerror(errno) << ")";
    struct Unmount {
        std::string at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{tree.path("merged")};

    // The view alone: no group.
    ScanList list = walk({tree.path("lower/"), tree.path("merged/")});
    ASSERT_EQ(list.count(), 4u);
    dwtest::RowRecorder recorder;
    Progress progress;
    findDuplicates(list, {}, progress, recorder);
    EXPECT_TRUE(recorder.of(ResultKind::Duplicates).empty());

    // With a real copy elsewhere, the file is listed once beside it.
    list = walk({tree.path("lower/"), tree.path("merged/"), tree.path("elsewhere/")});
    dwtest::RowRecorder withCopy;
    findDuplicates(list, {}, progress, withCopy);
    std::vector<std::string> paths;
    for (const auto& row : withCopy.of(ResultKind::Duplicates))
        paths.push_back(row.path);
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{tree.path("elsewhere/copy.bin"), tree.path("lower/data.bin")}));
}
