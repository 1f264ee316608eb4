// The terminal program keeps the last copy of a file whatever a session,
// a mark or the files themselves did since the search.
#include "cli/cli_run.h"
#include "engine/operations/file_operations_mounts.h"
#include "engine/operations/operation_texts.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pty.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

using dwtest::exists;
using dwtest::CliRun;
using dwtest::runCli;
using dwtest::TempTree;

namespace {

// Encodes `v` as four little-endian bytes. For example, 13 becomes 0x0D followed by three zero
// bytes.
std::string u32(std::uint32_t v)
{
    std::string bytes;
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
    return bytes;
}

// A session whose duplicates list holds `paths` as one group of `size` bytes.
std::string sessionOfOneGroup(const std::vector<std::string>& paths, std::uint32_t size)
{
    std::string bytes = u32(static_cast<std::uint32_t>(paths.size()));
    for (const std::string& path : paths)
        bytes += static_cast<char>(path.size()) + path + u32(size) + '\x20' + u32(0x8E8E8E);
    return bytes + u32(0) + u32(0) + u32(0);
}

class CliRecheck : public ::testing::Test {
protected:
    CliRun run(std::vector<std::string> args)
    {
        args.insert(args.end(), {"--settings", ini, "--security", "low"});
        // XDG_DATA_HOME is set under the test HOME so that anything moved to the Trash lands
        // inside the tree.
        return runCli(tree, args, {{"HOME=" + home, "XDG_DATA_HOME=" + home + "/.local/share"}, -1, {}});
    }

    TempTree tree;
    std::string home = tree.mkdir("home");
    std::string ini = dwtest::settingsFile(tree);
};

}  // namespace

// The edit keeps the size the same, so only a fresh read of the contents can show that the two
// files differ. With no intact pair left, nothing may be deleted and the run exits 1.
TEST_F(CliRecheck, ACopyEditedSinceTheSavedSearchKeepsTheOther)
{
    const std::string first = tree.write("d/a", "the same bytes");
    const std::string second = tree.write("d/b", "the same bytes");
    const std::string session = tree.path("s.dwx");
    ASSERT_EQ(run({"--duplicates", "--save-session", session, tree.path("d")}).exitCode, 0);

    // Edited in place, same size: the old bytes now live only in "d/b".
    const int fd = ::open(first.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "T", 1, 0), 1);
    ::close(fd);

    CliRun done = run({"--load-session", session, "--mark-copies", "--delete", "--yes"});
    EXPECT_EQ(done.exitCode, 1) << done.err;
    EXPECT_EQ(dwtest::readFile(second), "the same bytes");
    EXPECT_NE(done.err.find("изменился после поиска, не тронут: " + second), std::string::npos) << done.err;
    EXPECT_NE(done.err.find("Удалено объектов: 0"), std::string::npos) << done.err;
}

TEST_F(CliRecheck, MarkCopiesKeepsAnExistingCopyNeverAGoneOne)
{
    const std::string gone = tree.write("d/a", "twice");
    const std::string last = tree.write("d/b", "twice");
    const std::string session = tree.path("s.dwx");
    ASSERT_EQ(run({"--duplicates", "--save-session", session, tree.path("d")}).exitCode, 0);
    // The unlink happens after the session is saved, so the session still lists the vanished file
    // as a copy.
    ASSERT_EQ(::unlink(gone.c_str()), 0);

    // Each rule reuses the same session. Whichever file a rule would pick to keep, the surviving
    // file must not be deleted.
    for (const char* rule : {"--mark-copies=first", "--mark-copies=shortest"}) {
        CliRun done = run({"--load-session", session, rule, "--delete", "--yes"});
        EXPECT_TRUE(exists(last)) << rule << '\n' << done.err;
    }
}

TEST_F(CliRecheck, FoldersMarkedAboveEveryCopyAreHeldBackWithTheGroup)
{
    const std::string one = tree.write("d/sub1/x", "in two folders");
    const std::string two = tree.write("d/sub2/x", "in two folders");
    const std::string alone = tree.write("d/sub3/y", "alone");
    // The mask "sub*" matches sub1, sub2 and sub3. Deleting both sub1 and sub2 would lose the only
    // two copies of "x", so those folder rows are held back with their group.
    CliRun refused = run({"--mask", "--duplicates", "--masks", "sub*", "--mark-all", "--delete", "--yes",
                          tree.path("d")});
    EXPECT_EQ(refused.exitCode, 1) << refused.err;
    EXPECT_TRUE(exists(one) && exists(two)) << refused.err;
    EXPECT_NE(refused.err.find("отмечены все копии"), std::string::npos) << refused.err;
    // A marked folder that holds no copy still goes.
    EXPECT_FALSE(exists(alone)) << refused.err;
}

TEST_F(CliRecheck, OneFileNamedTwiceThroughABindMountIsNeverDeleted)
{
    const std::string only = tree.write("real/only", "the only copy");
    tree.mkdir("view");
    auto bound = dwtest::ScopedMount::bind(tree.path("real"), tree.path("view"));
    if (!bound)
        GTEST_SKIP() << "a bind mount needs root";
    const std::string session = tree.path("s.dwx");
    // The session is written by hand with both names of the one file. The size of 13 is the length
    // of "the only copy".
    std::ofstream(session, std::ios::binary) << sessionOfOneGroup({only, tree.path("view/only")}, 13);

    CliRun done = run({"--load-session", session, "--mark-copies", "--delete", "--yes"});
    EXPECT_EQ(done.exitCode, 1) << done.err;
    EXPECT_EQ(dwtest::readFile(only), "the only copy");
    EXPECT_NE(done.err.find("отмечены все копии"), std::string::npos) << done.err;
}

// Both files match "*.log" and are marked. One is changed after the question is shown, so only the
// other may go. This gives exit code 1 and a deletion count of 1.
TEST(CliRowRecheck, AFileWrittenWhileTheQuestionWaitsStaysAndIsNamed)
{
    TempTree tree;
    const std::string home = tree.mkdir("home");
    const std::string ini = dwtest::settingsFile(tree);
    const std::string written = tree.write("d/a.log", "as searched");
    const std::string clean = tree.write("d/b.log", "goes");
    tree.age("d/a.log", 3600);
    tree.age("d/b.log", 3600);
    int master = -1;
    int slave = -1;
    // The pty's slave end becomes the program's standard input, so the program sees a terminal and
    // asks its question instead of refusing.
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    // Where runCli puts the program's standard error.
    const std::string errPath = tree.path("../") + "cli-out-" + std::to_string(::getpid()) + ".err";
    bool asked = false;
    const CliRun done = runCli(
        tree, {"--mask", "--masks", "*.log", "--mark-all", "--delete", "--settings", ini, "--security", "low", tree.path("d")},
        {{"HOME=" + home, "XDG_DATA_HOME=" + home + "/.local/share"}, slave, {}}, [&](pid_t) {
            // The search is over and the question waits for its answer.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            auto questionShown = [&] { return dwtest::readFile(errPath).find("[д/Н]") != std::string::npos; };
            // `asked` keeps the last check. If 60 seconds pass without the question, the callback
            // goes on anyway and the later EXPECT_TRUE(asked) fails.
            while (!(asked = questionShown()) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const int fd = ::open(written.c_str(), O_WRONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::pwrite(fd, "W", 1, 0), 1);
            ::close(fd);
            // The answer is written to the master end, which the program reads as typed input.
            const std::string yes = "д\n";
            ASSERT_EQ(::write(master, yes.data(), yes.size()), static_cast<ssize_t>(yes.size()));
        });
    ::close(slave);
    ::close(master);
    EXPECT_TRUE(asked) << done.err;
    EXPECT_EQ(done.exitCode, 1) << done.err;
    // The pwrite replaced only the first byte, turning "as searched" into "Ws searched". That the
    // file is otherwise intact shows it was not deleted.
    EXPECT_EQ(dwtest::readFile(written), "Ws searched");
    EXPECT_FALSE(exists(clean));
    EXPECT_NE(done.err.find("изменился после поиска, не тронут: " + written), std::string::npos) << done.err;
    EXPECT_NE(done.err.find("Удалено объектов: 1"), std::string::npos) << done.err;
}


namespace {

// The blocks `path` holds now.
std::uint64_t allocated(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    // st_blocks counts 512-byte units whatever the file system's block size, so 8 blocks give 4096
    // bytes.
    return static_cast<std::uint64_t>(st.st_blocks) * 512u;
}

// A marked folder row of the mask list, deleted or trashed after the
// question was answered yes at a terminal.
class CliFolderRowQuestion : public ::testing::Test {
protected:
    // Runs `action` on the folder row "d/box", calling `meanwhile` (if any)
    // while the question waits, and answers yes.
    CliRun answerYes(const std::string& action, const std::function<void()>& meanwhile)
    {
        int master = -1;
        int slave = -1;
        EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        // Where runCli puts the program's standard error.
        const std::string errPath = tree.path("../") + "cli-out-" + std::to_string(::getpid()) + ".err";
        asked = false;
        const CliRun done = runCli(
            tree, {"--mask", "--masks", "box*", "--mark-all", action, "--settings", ini, "--security", "low", tree.path("d")},
            {{"HOME=" + home, "XDG_DATA_HOME=" + home + "/.local/share"}, slave, {}}, [&](pid_t) {
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                auto questionShown = [&] { return dwtest::readFile(errPath).find("[д/Н]") != std::string::npos; };
                while (!(asked = questionShown()) && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (meanwhile)
                    meanwhile();
                const std::string yes = "д\n";
                EXPECT_EQ(::write(master, yes.data(), yes.size()), static_cast<ssize_t>(yes.size()));
            });
        ::close(slave);
        ::close(master);
        return done;
    }

    std::size_t trashedItems() const
    {
        // Uses the same XDG_DATA_HOME layout that answerYes passes to the program.
        const std::string files = home + "/.local/share/Trash/files";
        // A Trash that was never created counts as zero items.
        if (!std::filesystem::exists(files))
            return 0;
        return static_cast<std::size_t>(
            std::distance(std::filesystem::directory_iterator(files), std::filesystem::directory_iterator()));
    }

    TempTree tree;
    std::string home = tree.mkdir("home");
    std::string ini = dwtest::settingsFile(tree);
    // These paths depend on `tree`, which is declared before them and so built first.
    std::string box = tree.path("d/box");
    std::string first = box + "/a.bin";
    std::string second = box + "/sub/b.bin";
    std::string newcomer = box + "/new.bin";
    bool asked = false;
};

}  // namespace

TEST_F(CliFolderRowQuestion, TheQuestionNamesWhatTheFolderFreesAndTheDeleteTakesNoMore)
{
    struct Case {
        const char* action;
        bool fileComesWhileAsked;
    };
    // Each case rewrites both files. The newcomer is removed at the end of each case, so the next
    // case starts from the same contents.
    for (const Case& c : {Case{"--delete", false}, Case{"--delete", true}, Case{"--trash", true},
                          Case{"--trash", false}}) {
        SCOPED_TRACE(std::string(c.action) + (c.fileComesWhileAsked ? " with a newcomer" : ""));
        const bool trash = std::string(c.action) == "--trash";
        tree.writeSized("d/box/a.bin", 30000, 1);
        tree.writeSized("d/box/sub/b.bin", 50000, 2);
        // What the folder row gives back: the folders and the files listed in them.
        const std::uint64_t ownBlocks = allocated(box);
        // The question's size is the sum of the allocated blocks of box, box/sub and the two
        // files. The newcomer is not included, because it does not exist yet when the size is
        // counted.
        const std::uint64_t listed = ownBlocks + allocated(box + "/sub") + allocated(first) + allocated(second);
        const CliRun done = answerYes(c.action, [&] {
            if (c.fileComesWhileAsked)
                tree.writeSized("d/box/new.bin", 44000, 3);
        });
        EXPECT_TRUE(asked) << done.err;
        const std::string question = trash ? "Переместить в корзину 1 объект (" : "Удалить 1 объект (";
        // Reuses the program's own size formatting so that the expected text matches exactly.
        EXPECT_NE(done.err.find(question + dw::sizeInWords(listed) + ")? [д/Н]"), std::string::npos) << done.err;
        const std::string count = trash ? "Перемещено в корзину объектов: " : "Удалено объектов: ";
        if (!c.fileComesWhileAsked) {
            // The folder went whole: the question named what it gave back.
            EXPECT_EQ(done.exitCode, 0) << done.err;
            EXPECT_FALSE(exists(box));
            EXPECT_NE(done.err.find(count + "1\n"), std::string::npos) << done.err;
            // A trash run promises the space instead of reporting it as freed, so each action
            // expects its own wording.
            const std::string gave = trash ? "Место (" + dw::sizeInWords(listed) + ") освободится"
                                           : "Освобождено: " + dw::sizeInWords(listed) + '\n';
            EXPECT_NE(done.err.find(gave), std::string::npos) << done.err;
            continue;
        }
        // The newcomer keeps its folder, and the report names the folder as left.
        EXPECT_EQ(done.exitCode, 1) << done.err;
        EXPECT_TRUE(dwtest::readFile(newcomer) == dwtest::makeBytes(44000, 3)) << done.err;
        EXPECT_NE(done.err.find(count + "0\n"), std::string::npos) << done.err;
        if (trash) {
            // The Trash takes a folder whole: not with what the question never counted.
            EXPECT_TRUE(exists(first) && exists(second)) << done.err;
            EXPECT_EQ(trashedItems(), 0u);
            EXPECT_NE(done.err.find("изменился после поиска, не тронут: " + box + '\n'), std::string::npos)
                << done.err;
            EXPECT_NE(done.err.find("Освобождено: " + dw::sizeInWords(0) + '\n'), std::string::npos) << done.err;
        } else {
            // What was listed went; only the folder's own blocks stay, with the newcomer.
            EXPECT_FALSE(exists(first) || exists(box + "/sub")) << done.err;
            EXPECT_NE(done.err.find("не удалось удалить: " + box + '\n'), std::string::npos) << done.err;
            // The delete removed everything listed except box itself, which still holds the
            // newcomer. The freed amount is therefore `listed` minus box's own blocks.
            EXPECT_NE(done.err.find("Освобождено: " + dw::sizeInWords(listed - ownBlocks) + '\n'),
                      std::string::npos)
                << done.err;
        }
        // The unlink is asserted so that a missing newcomer stops the loop rather than leaving
        // stray files for the next case.
        ASSERT_EQ(::unlink(newcomer.c_str()), 0);
    }
}
