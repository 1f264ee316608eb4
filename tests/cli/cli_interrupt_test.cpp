#include "cli/aged_volume.h"
#include "cli/cli_run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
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

namespace {

constexpr std::int64_t kThreeDays = 3 * 24 * 60 * 60;

std::size_t entriesIn(const std::string& folder)
{
    std::error_code error;
    std::size_t count = 0;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        ++count;
    return count;
}

// Names below `folder` that a delete of ours gives while an entry goes.
std::vector<std::string> privateNamesBelow(const std::string& folder)
{
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.path().filename().string().rfind(".dw-del-", 0) == 0)
            found.push_back(entry.path().string());
    return found;
}

// Sends `signal` to `pid` once `started` says the job has demonstrably
// begun, or kills it when that does not happen within a minute.
std::function<void(pid_t)> signalOnceStarted(const std::function<bool()>& started, int signal)
{
    return [=](pid_t pid) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!started() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        ::kill(pid, started() ? signal : SIGKILL);
    };
}

// The free inodes of the file system holding `path`: they grow as entries go.
std::uint64_t freeInodes(const std::string& path)
{
    struct statvfs vfs {};
    return ::statvfs(path.c_str(), &vfs) == 0 ? vfs.f_ffree : 0;
}

// True when the running user has a Trash on some mounted volume, which
// emptying "every Trash" would reach beyond the test's own.
bool realVolumeTrashExists()
{
    std::ifstream mounts("/proc/self/mounts");
    std::string device, point, rest;
    const std::string uid = std::to_string(::geteuid());
    while (mounts >> device >> point && std::getline(mounts, rest)) {
        const std::string base = point == "/" ? "" : point;
        if (std::filesystem::exists(base + "/.Trash-" + uid) || std::filesystem::exists(base + "/.Trash/" + uid))
            return true;
    }
    return false;
}

// The Trash in `data` made the running account's, as the program's own must be.
void ownTrash(const TempTree& tree)
{
    for (const char* folder : {"data/Trash", "data/Trash/files", "data/Trash/info"})
        ASSERT_EQ(::lchown(tree.path(folder).c_str(), ::geteuid(), ::getegid()), 0) << folder;
}

struct SignalCase {
    int signal;
    int exitCode;
};
const SignalCase kSignals[] = {{SIGINT, 130}, {SIGTERM, 143}};

}  // namespace

// Ctrl+C or SIGTERM while the Trash is emptied: the item under way is
// finished with its description, and every item left keeps both.
TEST(CliInterrupt, AnEmptyingStoppedByASignalLeavesEveryItemWhole)
{
    if (realVolumeTrashExists())
        GTEST_SKIP() << "this account has a Trash on a mounted volume, which the test must not empty";
    for (const SignalCase& stop : kSignals) {
        TempTree tree;
        const std::string trash = tree.path("data/Trash");
        constexpr std::size_t kItems = 400;
        for (std::size_t i = 0; i < kItems; ++i) {
            const std::string name = "item" + std::to_string(i);
            for (int f = 0; f < 8; ++f)
                tree.write("data/Trash/files/" + name + "/f" + std::to_string(f), "trashed");
            tree.write("data/Trash/info/" + name + ".trashinfo", "[Trash Info]\nPath=/x/" + name + "\n");
        }
        ownTrash(tree);
        dwtest::CliEnvironment environment;
        environment.variables = {"HOME=" + tree.mkdir("home"), "XDG_DATA_HOME=" + tree.path("data")};
        const CliRun run = runCli(tree, {"--empty-trash", "--yes"}, environment,
                                  signalOnceStarted([&] { return entriesIn(trash + "/files") < kItems; }, stop.signal));

        EXPECT_FALSE(run.signalled) << "the signal was not handled";
        EXPECT_EQ(run.exitCode, stop.exitCode) << run.err;
        EXPECT_NE(run.err.find("прервано"), std::string::npos) << run.err;
        const std::size_t left = entriesIn(trash + "/files");
        EXPECT_GT(left, 0u) << "it did not stop";
        EXPECT_LT(left, kItems) << "it never started";
        EXPECT_EQ(privateNamesBelow(trash), std::vector<std::string>{});
        for (const auto& entry : std::filesystem::directory_iterator(trash + "/files"))
            EXPECT_TRUE(std::filesystem::exists(trash + "/info/" + entry.path().filename().string() + ".trashinfo"))
                << entry.path();
        for (const auto& entry : std::filesystem::directory_iterator(trash + "/info"))
            EXPECT_TRUE(std::filesystem::exists(trash + "/files/" + entry.path().stem().string())) << entry.path();
    }
}

// What a killed run of ours left in the Trash is put right before anything
// is counted or asked: its private names are finished, a description whose
// item is gone goes; the rest stays, even when the question is refused.
TEST(CliInterrupt, AnEmptyingFirstFinishesWhatAKilledRunLeft)
{
    if (realVolumeTrashExists())
        GTEST_SKIP() << "this account has a Trash on a mounted volume, which the test must not empty";
    TempTree tree;
    const std::string trash = tree.path("data/Trash");
    // A process that has ended, and one that still runs (this test).
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ASSERT_GT(ended, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(ended, &status, 0), ended);
    auto privateName = [&](const std::string& relative, pid_t pid, int counter, const std::string& holder) {
        const std::string path = tree.write(relative, "half deleted");
        struct stat st {};
        EXPECT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_EQ(::lchown(path.c_str(), ::geteuid(), ::getegid()), 0);
        const std::string hidden = tree.path(relative.substr(0, relative.rfind('/') + 1)) + ".dw-del-" +
                                   std::to_string(pid) + "-" + std::to_string(counter) + "-" +
                                   std::to_string(holder.empty() ? st.st_ino : st.st_ino + 1);
        EXPECT_EQ(std::rename(path.c_str(), hidden.c_str()), 0);
        return hidden;
    };
    const std::string finishedFile = privateName("data/Trash/files/a", ended, 1, "");
    const std::string finishedInfo = privateName("data/Trash/info/a.trashinfo", ended, 2, "");
    const std::string otherEntry = privateName("data/Trash/files/b", ended, 3, "another inode");
    const std::string running = privateName("data/Trash/files/c", ::getpid(), 4, "");
    // Descriptions without their items: one left long ago, one a writer has
    // just put down before moving its item in.
    const std::string orphan = tree.write("data/Trash/info/gone.trashinfo", "[Trash Info]\nPath=/x/gone\n");
    tree.age("data/Trash/info/gone.trashinfo", kThreeDays);
    const std::string justWritten = tree.write("data/Trash/info/coming.trashinfo", "[Trash Info]\nPath=/x/coming\n");
    // An item without its description, and a whole one.
    const std::string undescribed = tree.write("data/Trash/files/undescribed", "stays");
    const std::string whole = tree.write("data/Trash/files/whole", "stays");
    tree.write("data/Trash/info/whole.trashinfo", "[Trash Info]\nPath=/x/whole\n");
    for (const std::string& path : {orphan, justWritten, undescribed, whole})
        ASSERT_EQ(::lchown(path.c_str(), ::geteuid(), ::getegid()), 0);
    ownTrash(tree);

    dwtest::CliEnvironment environment;
    environment.variables = {"HOME=" + tree.mkdir("home"), "XDG_DATA_HOME=" + tree.path("data")};
    const CliRun run = runCli(tree, {"--empty-trash"}, environment);  // no terminal, no --yes: refused
    EXPECT_EQ(run.exitCode, 1) << run.err;
    for (const std::string& gone : {finishedFile, finishedInfo, orphan})
        EXPECT_FALSE(std::filesystem::exists(gone)) << gone;
    for (const std::string& stays : {otherEntry, running, justWritten, undescribed, whole})
        EXPECT_TRUE(std::filesystem::exists(stays)) << stays;
}

// Ctrl+C or SIGTERM while temporary files are cleaned: the entry under way
// goes whole, no private name is left, the rest stays as it was.
TEST(CliInterrupt, ACleaningStoppedByASignalLeavesNoHalfDeletedEntry)
{
    for (const SignalCase& stop : kSignals) {
        TempTree tree;
        const std::string source = tree.path("source");
        constexpr std::size_t kFolders = 300;
        for (std::size_t i = 0; i < kFolders; ++i) {
            const std::string folder = source + "/d" + std::to_string(i);
            std::filesystem::create_directories(folder);
            for (int f = 0; f < 10; ++f)
                std::ofstream(folder + "/f" + std::to_string(f)) << "old";
        }
        const std::string tmp = tree.mkdir("tmp");
        std::string why;
        auto volume = dwtest::AgedVolume::mount(source, tree.path("tmp.img"), tmp, kThreeDays, why);
        if (!volume)
            GTEST_SKIP() << why;
        const std::uint64_t freeBefore = freeInodes(tmp);
        dwtest::CliEnvironment environment;
        environment.variables = {"HOME=" + tree.mkdir("home"), "XDG_CACHE_HOME=" + tree.mkdir("cache"),
                                 "TMPDIR=" + tmp, "TEMP=" + tmp, "TMP=" + tmp};
        const CliRun run = runCli(tree, {"--clean-temp", tmp, "--yes"}, environment,
                                  signalOnceStarted([&] { return freeInodes(tmp) > freeBefore; }, stop.signal));

        EXPECT_FALSE(run.signalled) << "the signal was not handled";
        EXPECT_EQ(run.exitCode, stop.exitCode) << run.err;
        EXPECT_EQ(run.err.find("не удалось удалить"), std::string::npos) << run.err;
        EXPECT_GT(entriesIn(tmp), 1u) << "it did not stop";  // lost+found is not ours to clean
        EXPECT_GT(freeInodes(tmp), freeBefore) << "it never started";
        EXPECT_EQ(privateNamesBelow(tmp), std::vector<std::string>{});
        for (const auto& entry : std::filesystem::recursive_directory_iterator(tmp)) {
            if (entry.is_regular_file()) {
                EXPECT_EQ(dwtest::readFile(entry.path().string()), "old") << entry.path();
            }
        }
    }
}
