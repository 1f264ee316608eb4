// The folders and files the command line names: kept folders resolved as the
// scope is, and a name that cannot be what the user meant refused before
// anything is searched or removed.
#include "cli/cli_run.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

using dwtest::exists;
using dwtest::CliRun;
using dwtest::runCli;
using dwtest::TempTree;

namespace {

// Runs from inside the tree, so that relative names resolve there and a
// name taken as "here" can harm nothing outside it.
class CliFolderOptions : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
        ASSERT_TRUE(cwd);
        previous = cwd.get();
        ASSERT_EQ(::chdir(tree.root().c_str()), 0);
        writeCopies();
        ASSERT_EQ(::symlink(tree.path("k/reference").c_str(), tree.path("alias").c_str()), 0);
    }
    void TearDown() override { ASSERT_EQ(::chdir(previous.c_str()), 0); }
    // One pair of copies: the kept folder's lies deeper, so "shortest"
    // alone would remove it.
    void writeCopies()
    {
        kept = tree.write("k/reference/photo.jpg", "the original");
        other = tree.write("k/b.jpg", "the original");
    }

    CliRun run(std::vector<std::string> args)
    {
        args.insert(args.end(), {"--settings", ini, "--security", "low"});
        return runCli(tree, args, {{"HOME=" + tree.path("home"), "XDG_DATA_HOME=" + tree.path("home/data")}, -1, {}});
    }

    TempTree tree;
    std::string previous;
    std::string ini = dwtest::settingsFile(tree);
    std::string kept, other;
};

TEST_F(CliFolderOptions, AKeptFolderNamedThroughALinkOrRelativelyKeepsItsCopy)
{
    // The search lists the folder by its real path; the kept folder named
    // through a link (absolute, relative, with "..") must still match it.
    for (const std::string& named : {tree.path("alias"), std::string("alias"), std::string("k/../alias/"),
                                     std::string("./k/reference")}) {
        writeCopies();
        CliRun done = run({"--duplicates", "--mark-copies=shortest", "--keep-in", named, "--delete", "--yes", "k"});
        EXPECT_EQ(done.exitCode, 0) << named << '\n' << done.err;
        EXPECT_TRUE(exists(kept)) << named;
        EXPECT_FALSE(exists(other)) << named;
    }
}

TEST_F(CliFolderOptions, AKeptFolderThatIsNoFolderIsRefusedBeforeTheSearch)
{
    struct Case {
        std::string named;
        std::string said;
    };
    for (const Case& refused : {Case{"k/referense", "\"k/referense\" — нет такой папки"},
                                Case{tree.path("k/b.jpg"), "\"" + tree.path("k/b.jpg") + "\" — не папка"},
                                Case{"", "пустое имя папки"}}) {
        writeCopies();
        CliRun done = run({"--duplicates", "--mark-copies=shortest", "--keep-in", refused.named, "--delete", "--yes",
                           "k"});
        EXPECT_EQ(done.exitCode, 2) << refused.named << '\n' << done.err;
        EXPECT_NE(done.err.find("--keep-in"), std::string::npos) << done.err;
        EXPECT_NE(done.err.find(refused.said), std::string::npos) << done.err;
        EXPECT_EQ(done.out, "") << refused.named;
        EXPECT_EQ(done.err.find("Всего проанализировано"), std::string::npos) << "searched: " << done.err;
        EXPECT_TRUE(exists(kept) && exists(other)) << refused.named;
    }
}

TEST_F(CliFolderOptions, AnEmptyFolderNameIsRefusedWhereverAFolderIsExpected)
{
    // "" would otherwise be the working folder: excluded whole, searched or cleaned.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--duplicates", "--exclude", "", "k"},
          std::vector<std::string>{"--duplicates", "--mark-copies", "--delete", "--yes", "k", ""},
          std::vector<std::string>{"--duplicates", "--", ""},
          std::vector<std::string>{"--space", "--exclude", "", "k"},
          std::vector<std::string>{"--clean-temp", ""},
          std::vector<std::string>{"--duplicates", "--save-session", "", "k"},
          std::vector<std::string>{"--load-session", ""}}) {
        writeCopies();
        CliRun done = run(args);
        EXPECT_EQ(done.exitCode, 2) << args.front() << ' ' << args[1] << '\n' << done.err;
        EXPECT_NE(done.err.find("пуст"), std::string::npos) << done.err;
        EXPECT_EQ(done.out, "");
        EXPECT_TRUE(exists(kept) && exists(other));
    }
}

TEST_F(CliFolderOptions, ASessionFileThatCannotBeReadIsSaidSo)
{
    ASSERT_EQ(::mkfifo(tree.path("pipe.dwx").c_str(), 0600), 0);  // must not hang
    tree.mkdir("folder.dwx");
    for (const std::string& session : {tree.path("missing.dwx"), tree.path("pipe.dwx"), tree.path("folder.dwx")}) {
        CliRun loaded = run({"--load-session", session});
        EXPECT_EQ(loaded.exitCode, 1) << session;
        EXPECT_NE(loaded.err.find(session + ": Не удалось прочитать файл результатов."), std::string::npos)
            << loaded.err;
        EXPECT_EQ(loaded.err.find("создании"), std::string::npos) << loaded.err;
    }
}

}  // namespace
