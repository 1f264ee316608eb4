// Another program swaps a folder on a marked row's path for a link, or
// exchanges two names, after the row's entry was checked and before it goes
// into the Trash: the Trash must get the checked entry or nothing, and the
// other folder's files must stay where they are.

#include "engine/operations/file_operations.h"
#include "engine/operations/file_operations_fixtures.h"
#include "engine/operations/own_delete.h"
#include "support/temp_tree.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

using dw::FileOperations;
using dw::ResultKind;
using dw::ResultList;
using dwtest::addSearchedRow;
using dwtest::exists;
using dwtest::inChildWithHome;
using dwtest::ScriptedPrompts;
using dwtest::TempTree;

// Moves the folder `folder` aside and puts a link to `target` in its place.
bool swapForLink(const std::string& folder, const std::string& target)
{
    // Both steps must succeed, and if the rename fails, && stops before the link is made. The
    // folder's own files stay reachable under the name with "-moved" added, and the first test
    // looks there to see which entry was taken.
    return std::rename(folder.c_str(), (folder + "-moved").c_str()) == 0 &&
           ::symlink(target.c_str(), folder.c_str()) == 0;
}

// Swaps the two names in one step with renameat2 and RENAME_EXCHANGE, so neither name is missing
// at any moment. Both must exist, and a second call swaps them back.
bool exchange(const std::string& a, const std::string& b)
{
    return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

class SwapAtTrash : public ::testing::Test {
protected:
    std::string inHome(const std::function<std::string()>& body)
    {
        // Runs body with home as the home folder and a fresh cwd folder from the tree, so the
        // Trash used is the one under home. Each test compares the returned text with an empty
        // string.
        return inChildWithHome(home, "", tree.mkdir("cwd"), body);
    }
    // The names in the home Trash's files/.
    std::vector<std::string> trashed() const
    {
        std::vector<std::string> names;
        // The entry's name starts past trash plus "/files/", which is seven characters. A path
        // with a further slash after that lies below an entry and is skipped, so only entries put
        // straight into files/ are counted.
        for (const std::string& path : dw::listFolderContents(trash + "/files"))
            if (path.find('/', trash.size() + 7) == std::string::npos)
                names.push_back(path.substr(trash.size() + 7));
        return names;
    }

    TempTree tree;
    std::string home = tree.mkdir("home");
    std::string trash = home + "/.local/share/Trash";
    ScriptedPrompts prompts;
    FileOperations operations{prompts};
};

// The swap happens while the marked row is shown, after its entry was checked. The Trash must hold
// the checked file with its original path in the .trashinfo, and the file under other/ must keep
// its content. Nothing may be left at victim-moved/a.txt, which shows that the entry moved was the
// checked one.
TEST_F(SwapAtTrash, AFolderSwappedForALinkAfterTheCheckNeverRedirectsTheTrash)
{
    const std::string marked = tree.write("victim/a.txt", "marked");
    const std::string unmarked = tree.write("other/a.txt", "unmarked");
    ResultList list(ResultKind::ByMask);
    addSearchedRow(list, marked);
    // Shown once checked, right before the move.
    prompts.progressSink.onShow = [&](const std::string& shown) {
        // onShow sees every shown path, and only the marked one triggers the swap. A failed swap
        // is reported, so the test cannot pass without the race having happened.
        if (shown == marked && !swapForLink(tree.path("victim"), tree.path("other")))
            ADD_FAILURE() << "the swap failed";
    };

    EXPECT_EQ(inHome([&]() -> std::string {
                  auto report = operations.deleteChecked(list, dw::SearchSettings{});
                  CHECK_OR_SAY(report.done == 1 && report.left.empty());
                  return {};
              }),
              "");
    EXPECT_EQ(dwtest::readFile(unmarked), "unmarked");
    EXPECT_EQ(dwtest::readFile(trash + "/files/a.txt"), "marked");
    EXPECT_NE(dwtest::readFile(trash + "/info/a.txt.trashinfo").find("\nPath=" + marked + "\n"),
              std::string::npos);
    EXPECT_FALSE(exists(tree.path("victim-moved/a.txt")));
}

TEST_F(SwapAtTrash, FolderContentsFollowNoLinkSwappedInAfterTheCheck)
{
    tree.write("F/B/y.txt", "listed");
    const std::string theirs = tree.write("other/B/y.txt", "theirs");
    ResultList folders(ResultKind::Old);
    addSearchedRow(folders, tree.path("F"));
    // B is checked in F, then F becomes a link to a folder holding another B.
    prompts.progressSink.onShow = [&](const std::string& shown) {
        if (shown == tree.path("F/B") && !swapForLink(tree.path("F"), tree.path("other")))
            ADD_FAILURE() << "the swap failed";
    };

    EXPECT_EQ(inHome([&]() -> std::string {
                  auto report = operations.deleteFolderContents(folders, 0, dw::SearchSettings{});
                  CHECK_OR_SAY(!report.cancelled && report.done >= 1);
                  return {};
              }),
              "");
    EXPECT_EQ(dwtest::readFile(theirs), "theirs");
    EXPECT_EQ(dwtest::readFile(trash + "/files/B/y.txt"), "listed");
}

// After the exchange, the marked name holds the unmarked file. The row must be reported as left,
// the names must end as the exchange left them, and both files/ and info/ of the Trash must stay
// empty.
TEST_F(SwapAtTrash, AnEntryExchangedAfterTheCheckGoesBackAndIsReported)
{
    const std::string marked = tree.write("folder/marked.txt", "marked");
    const std::string unmarked = tree.write("folder/unmarked.txt", "unmarked");
    ResultList list(ResultKind::ByMask);
    addSearchedRow(list, marked);
    prompts.progressSink.onShow = [&](const std::string& shown) {
        if (shown == marked && !exchange(marked, unmarked))
            ADD_FAILURE() << "the exchange failed";
    };

    EXPECT_EQ(inHome([&]() -> std::string {
                  auto report = operations.deleteChecked(list, dw::SearchSettings{});
                  CHECK_OR_SAY(report.done == 0 && report.left == std::vector<std::string>{marked});
                  return {};
              }),
              "");
    EXPECT_EQ(dwtest::readFile(marked), "unmarked");
    EXPECT_EQ(dwtest::readFile(unmarked), "marked");
    EXPECT_TRUE(trashed().empty());
    EXPECT_TRUE(dw::listFolderContents(trash + "/info").empty());
}

TEST_F(SwapAtTrash, UnderASwappingLoopNoUnmarkedFileReachesTheTrash)
{
    const std::string unmarked = tree.write("other/a.txt", "unmarked");
    const std::string folder = tree.mkdir("victim");
    const std::string link = tree.path("link");
    ASSERT_EQ(::symlink(tree.path("other").c_str(), link.c_str()), 0);

    EXPECT_EQ(inHome([&]() -> std::string {
                  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                  for (int round = 0; round < 150 && std::chrono::steady_clock::now() < deadline; ++round) {
                      // The folder is in place when the row is made, then the loop starts.
                      struct stat st {};
                      // lstat does not follow links, so a link left at folder by an odd number of
                      // exchanges in the last round shows as not a folder. It is then exchanged
                      // back before the file is written into it.
                      if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                          CHECK_OR_SAY(exchange(folder, link));
                      tree.write("victim/a.txt", "marked");
                      ResultList list(ResultKind::ByMask);
                      addSearchedRow(list, folder + "/a.txt");
                      std::atomic<bool> stop{false};
                      // Up to 100000 exchanges of the folder and the link race one delete, so
                      // other/a.txt is at times reachable under the marked path.
                      std::thread swapper([&] {
                          for (int i = 0; i < 100000 && !stop.load(); ++i)
                              (void)exchange(folder, link);
                      });
                      (void)operations.deleteChecked(list, dw::SearchSettings{});
                      // After join, no exchange can run while other/a.txt is read.
                      stop.store(true);
                      swapper.join();
                      CHECK_OR_SAY(dwtest::readFile(unmarked) == "unmarked");
                  }
                  // Across all rounds, any entry that reached files/ must hold "marked".
                  for (const std::string& name : trashed())
                      CHECK_OR_SAY(dwtest::readFile(trash + "/files/" + name) == "marked");
                  return {};
              }),
              "");
}

}  // namespace
