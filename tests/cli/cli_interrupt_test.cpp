#include "cli/cli_run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>

using dwtest::CliRun;
using dwtest::runCli;
using dwtest::TempTree;

namespace {

// Two equal files of 4 TiB that take no space: proving them equal means
// reading 8 TiB, which no run finishes before the signal comes.
bool makeEndlessPair(TempTree& tree)
{
    tree.mkdir("scan");
    for (const char* name : {"scan/huge-a", "scan/huge-b"}) {
        const int fd = ::open(tree.path(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const bool made = fd >= 0 && ::ftruncate(fd, std::int64_t(4) << 40) == 0;
        if (fd >= 0)
            ::close(fd);
        if (!made)
            return false;
    }
    // A small pair it proves at once: it must not be printed as the result.
    tree.write("scan/small-a", "same");
    tree.write("scan/small-b", "same");
    return true;
}

// True once the process `pid` catches `signal` (its handler is in place),
// false when that does not happen within a minute.
bool waitUntilCaught(pid_t pid, int signal)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    const std::uint64_t bit = std::uint64_t(1) << (signal - 1);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("SigCgt:", 0) == 0 && (std::stoull(line.substr(7), nullptr, 16) & bit) != 0)
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

CliRun interruptedSearch(TempTree& tree, int signal)
{
    dwtest::CliEnvironment environment;
    environment.variables = {"XDG_CACHE_HOME=" + tree.mkdir("cache"), "HOME=" + tree.mkdir("home")};
    auto signalOnceCaught = [signal](pid_t pid) {
        if (waitUntilCaught(pid, signal))
            ::kill(pid, signal);
        else
            ::kill(pid, SIGKILL);  // never caught: the run fails as killed
    };
    return runCli(tree, {"--duplicates", "--settings", dwtest::settingsFile(tree), "--security", "low",
                         tree.path("scan")},
                  environment, signalOnceCaught);
}

}  // namespace

TEST(CliInterrupt, ASearchStoppedByCtrlCExitsWith130AndPrintsNoPartialLists)
{
    TempTree tree;
    if (!makeEndlessPair(tree))
        GTEST_SKIP() << "this file system holds no 4 TiB sparse file";
    const CliRun run = interruptedSearch(tree, SIGINT);
    EXPECT_FALSE(run.signalled) << "the signal was not handled";
    EXPECT_EQ(run.exitCode, 130) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("Поиск прерван."), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("результаты не выведены"), std::string::npos) << run.err;
}

TEST(CliInterrupt, ASearchStoppedBySigtermExitsWith143)
{
    TempTree tree;
    if (!makeEndlessPair(tree))
        GTEST_SKIP() << "this file system holds no 4 TiB sparse file";
    const CliRun run = interruptedSearch(tree, SIGTERM);
    EXPECT_FALSE(run.signalled) << "the signal was not handled";
    EXPECT_EQ(run.exitCode, 143) << run.err;
    EXPECT_EQ(run.out, "");
}
