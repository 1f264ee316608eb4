#include "engine/operations/file_operations.h"
#include "engine/operations/file_operations_fixtures.h"
#include "engine/operations/own_delete.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using dw::FileOperations;
using dw::ResultKind;
using dw::ResultList;
using dwtest::addRow;
using dwtest::exists;
using dwtest::ScriptedPrompts;
using dwtest::TempTree;

dw::SearchSettings ownDelete()
{
    dw::SearchSettings settings;
    settings.useSystemDiskOperations = false;
    return settings;
}

// The size list's folder rows are empty folders: deleting one takes only
// folders still empty when the delete comes, whichever way it is asked for.
class EmptyFoldersDelete : public ::testing::TestWithParam<bool> {
protected:
    dw::SearchSettings settings() const { return GetParam() ? dw::SearchSettings() : ownDelete(); }

    TempTree tree;
    ScriptedPrompts prompts;
    FileOperations operations{prompts};
    ResultList list{ResultKind::BySize};
};

TEST_P(EmptyFoldersDelete, AFileCreatedBeforeTheDeleteKeepsItsFolderAndTheFoldersAboveIt)
{
    tree.mkdir("e/a/b");
    tree.mkdir("e/a/c/d");
    tree.mkdir("e/f");
    tree.mkdir("other");
    tree.write("outside/file", "x");
    addRow(list, tree.path("e"));
    addRow(list, tree.path("other"), false);
    // While the question is open, a file appears two levels down.
    prompts.onQuestion = [&] { tree.write("e/a/new.txt", "new"); };

    auto report = operations.deleteChecked(list, settings());
    EXPECT_TRUE(report.ran);
    EXPECT_EQ(report.done, 0u);
    EXPECT_EQ(report.left, std::vector<std::string>{tree.path("e")});
    EXPECT_EQ(dwtest::readFile(tree.path("e/a/new.txt")), "new");
    EXPECT_TRUE(exists(tree.path("e/a")));
    for (const char* gone : {"e/a/b", "e/a/c/d", "e/a/c", "e/f"})
        EXPECT_FALSE(exists(tree.path(gone))) << gone;
    EXPECT_TRUE(exists(tree.path("other")));
    EXPECT_EQ(dwtest::readFile(tree.path("outside/file")), "x");
    EXPECT_FALSE(exists(tree.root() + "/.Trash-0"));
    EXPECT_EQ(list.size(), 2u);  // the row of the folder that stayed, and the unchecked one
}

TEST_P(EmptyFoldersDelete, AStillEmptyTreeGoesWholeAndASwappedFolderIsLeftAlone)
{
    tree.mkdir("e/a/b");
    tree.mkdir("swapped/inner");
    addRow(list, tree.path("e"));
    addRow(list, tree.path("swapped"));
    // Another (empty) folder takes the listed one's name: not the folder listed.
    prompts.onQuestion = [&] {
        ASSERT_EQ(::rename(tree.path("swapped").c_str(), tree.path("moved-away").c_str()), 0);
        tree.mkdir("swapped/lookalike");
    };
    auto report = operations.deleteChecked(list, settings());
    EXPECT_EQ(report.done, 1u);
    EXPECT_FALSE(exists(tree.path("e")));
    EXPECT_TRUE(exists(tree.path("swapped/lookalike")));
    EXPECT_TRUE(exists(tree.path("moved-away/inner")));
}

// The names inotify saw renamed (moved from or to) in the watched folders.
class RenameWatch {
public:
    explicit RenameWatch(const std::vector<std::string>& folders) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        for (const std::string& folder : folders)
            ::inotify_add_watch(fd_, folder.c_str(), IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE);
    }
    ~RenameWatch() { ::close(fd_); }
    RenameWatch(const RenameWatch&) = delete;
    RenameWatch& operator=(const RenameWatch&) = delete;
    bool valid() const { return fd_ >= 0; }
    std::vector<std::string> names()
    {
        std::vector<std::string> seen;
        alignas(inotify_event) char buffer[8192];
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;)
            for (char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                seen.push_back(event->len ? event->name : "");
                at += sizeof(inotify_event) + event->len;
            }
        return seen;
    }

private:
    int fd_;
};

// A folder listed as empty that gained a file keeps its name the whole
// time: it is never renamed aside to be tried, so a program saving into it
// meanwhile never finds it missing, and its file never moves.
TEST(EmptyFoldersRace, AFolderThatGainedAFileKeepsItsNameWhileTheDeleteTriesIt)
{
    TempTree tree;
    tree.mkdir("e/a/b");
    const std::string e = tree.path("e");
    struct stat listed {};
    ASSERT_EQ(::lstat(e.c_str(), &listed), 0);
    dw::SourceIdentity identity = dw::SourceIdentity::of(listed);
    identity.onlyEmptyFolders = true;
    tree.write("e/a/new.txt", "new");
    struct stat file {};
    ASSERT_EQ(::lstat(tree.path("e/a/new.txt").c_str(), &file), 0);

    RenameWatch watch({tree.root(), e, tree.path("e/a")});
    ASSERT_TRUE(watch.valid());
    EXPECT_EQ(dw::deleteEmptyFolders(e, nullptr, identity), dw::DeleteOutcome::Failed);
    EXPECT_EQ(watch.names(), std::vector<std::string>{"b"}) << "only the still empty folder went, by its own name";

    // A program saving into the folder all the while never finds it missing.
    std::atomic<bool> stop{false};
    std::atomic<int> opens{0};
    std::atomic<int> missing{0};
    const std::string saved = tree.path("e/a/saved.txt");
    std::thread saver([&] {
        while (!stop.load()) {
            const int fd = ::open(saved.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd >= 0)
                ::close(fd);
            else if (errno == ENOENT)
                ++missing;
            ++opens;
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (opens.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    for (int round = 0; round < 300 && std::chrono::steady_clock::now() < deadline; ++round)
        (void)dw::deleteEmptyFolders(e, nullptr, identity);
    stop = true;
    saver.join();
    EXPECT_GT(opens.load(), 0);
    EXPECT_EQ(missing.load(), 0) << "the folder's name vanished while the delete tried it";
    struct stat now {};
    ASSERT_EQ(::lstat(tree.path("e/a/new.txt").c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, file.st_ino);
    EXPECT_EQ(dwtest::readFile(tree.path("e/a/new.txt")), "new");
    EXPECT_EQ(watch.names(), std::vector<std::string>{}) << "nothing was renamed or deleted since";
}

INSTANTIATE_TEST_SUITE_P(TrashOrOwnDelete, EmptyFoldersDelete, ::testing::Bool());

}  // namespace
