// Copies deeper than PATH_MAX through the terminal program: one that cannot
// be deleted is named and fails the run, and a saved session keeps them.

#include "cli/cli_run.h"
#include "support/deep_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

using dwtest::CliEnvironment;
using dwtest::CliRun;
using dwtest::runCli;
using dwtest::TempTree;

namespace {

// Builds one pair of equal files: "f/c" at a short path and "c" inside a folder from
// makeDeepFolder, deeper than PATH_MAX. An empty folder name from makeDeepFolder stops the test in
// SetUp.
class CliDeepPaths : public ::testing::Test {
protected:
    void SetUp() override
    {
        shallow = tree.write("f/c", "same");
        deepFolder = dwtest::makeDeepFolder(tree.mkdir("deep"));
        ASSERT_NE(deepFolder, "");
        deep = deepFolder + "/c";
        ASSERT_TRUE(dwtest::writeDeep(deep, "same"));
    }
    CliEnvironment environment() const
    {
        return {{"HOME=" + home, "XDG_DATA_HOME=" + home + "/.local/share"}, -1, {}};
    }
    // Appends the settings file and low security after the caller's own arguments.
    std::vector<std::string> options(std::vector<std::string> args) const
    {
        args.insert(args.end(), {"--settings", ini, "--security", "low"});
        return args;
    }

    // Declared first because members are initialised in declaration order, and home and ini are
    // built from tree.
    TempTree tree;
    std::string home = tree.mkdir("home");
    std::string ini = dwtest::settingsFile(tree);
    std::string shallow;
    std::string deepFolder;
    std::string deep;
};

TEST_F(CliDeepPaths, ADeepCopyThatCannotGoIsNamedAndFailsTheRun)
{
    // With write permission taken off the deep folder, the account cannot remove "c". The run goes
    // through runAsUser because root would ignore the mode.
    ASSERT_TRUE(dwtest::chmodDeep(deepFolder, 0555));
    TempTree tools;
    CliEnvironment asUser = environment();
    asUser.program = dwtest::cliForUser(tools);
    std::string complaint;
    EXPECT_TRUE(TempTree::runAsUser([&] {
        // The shortest path is kept: the deep copy is the one marked.
        CliRun done = runCli(tree, options({"--duplicates", "--mark-copies=shortest", "--delete", "--yes", tree.path("")}),
                             asUser);
        // Success needs exit code 1, the could-not-delete line naming the full deep path, a
        // deleted count of 0, and both copies still present.
        const bool ok = done.exitCode == 1 && done.err.find("не удалось удалить: " + deep + '\n') != std::string::npos &&
                        done.err.find("Удалено объектов: 0\n") != std::string::npos && dwtest::existsDeep(deep) &&
                        dwtest::existsDeep(shallow);
        if (!ok)  // the child's stderr reaches the test's output
            std::fprintf(stderr, "exit %d, stderr:\n%s\n", done.exitCode, done.err.c_str());
        return ok;
    }));
    EXPECT_TRUE(dwtest::existsDeep(deep));
    // Restores write permission so the deep folder can be removed afterwards.
    ASSERT_TRUE(dwtest::chmodDeep(deepFolder, 0755));
}

TEST_F(CliDeepPaths, ASavedSessionKeepsTheDeepRowsAndTheyCanBeDeleted)
{
    const std::string session = tree.path("s.dwx");
    // Saves the search result to s.dwx inside the tree for the two later runs.
    CliRun saved = runCli(tree, options({"--duplicates", "--save-session", session, tree.path("")}), environment());
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    CliRun loaded = runCli(tree, options({"--load-session", session, "--format", "fdupes"}), environment());
    ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
    std::vector<std::string> rows;
    // Blank lines are dropped and the rows sorted, so the check does not depend on order or group
    // separators.
    for (const std::string& line : dwtest::split(loaded.out))
        if (!line.empty())
            rows.push_back(line);
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::string>{deep, shallow})) << loaded.out;

    // Works from the loaded session alone, with no folder named. It must remove exactly the deep
    // copy and report one deleted object.
    CliRun deleted = runCli(tree, options({"--load-session", session, "--mark-copies=shortest", "--delete", "--yes"}),
                            environment());
    EXPECT_EQ(deleted.exitCode, 0) << deleted.err;
    EXPECT_NE(deleted.err.find("Удалено объектов: 1\n"), std::string::npos) << deleted.err;
    EXPECT_FALSE(dwtest::existsDeep(deep));
    EXPECT_TRUE(dwtest::existsDeep(shallow));
}

}  // namespace
