// The terminal program keeps the last copy of a file whatever a session,
// a mark or the files themselves did since the search.
#include "cli/cli_run.h"
#include "engine/operations/file_operations_mounts.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

using dwtest::CliRun;
using dwtest::runCli;
using dwtest::TempTree;

namespace {

bool exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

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
        return runCli(tree, args, {{"HOME=" + home, "XDG_DATA_HOME=" + home + "/.local/share"}, -1, {}});
    }

    TempTree tree;
    std::string home = tree.mkdir("home");
    std::string ini = dwtest::settingsFile(tree);
};

}  // namespace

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
    ASSERT_EQ(::unlink(gone.c_str()), 0);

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
    std::ofstream(session, std::ios::binary) << sessionOfOneGroup({only, tree.path("view/only")}, 13);

    CliRun done = run({"--load-session", session, "--mark-copies", "--delete", "--yes"});
    EXPECT_EQ(done.exitCode, 1) << done.err;
    EXPECT_EQ(dwtest::readFile(only), "the only copy");
    EXPECT_NE(done.err.find("отмечены все копии"), std::string::npos) << done.err;
}
