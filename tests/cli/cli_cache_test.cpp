/*
 * Runs the terminal program on a tree holding two equal 30000-byte files and a third that differs
 * from them only in its last byte, then compares the fdupes output and the fingerprint cache kept
 * under XDG_CACHE_HOME. The first test checks four things. A --no-cache run makes no cache folder.
 * A cached run prints the same lines and leaves the cache file behind. A cache overwritten with
 * junk changes neither the output nor stderr. The second test, which needs root, first has a
 * second account build its own cache. It then checks that a root run given that account's
 * XDG_CACHE_HOME leaves the file's bytes, its owner and the folder's single entry unchanged.
 */
#include "cli_run.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

using dwtest::CliRun;
using dwtest::runCli;
using dwtest::settingsFile;
using dwtest::TempTree;

namespace {

// Uses stat, which follows links, so a link whose target is missing counts as absent.
bool exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

TEST(CliCache, KeptUnderXdgCacheHomeUnlessNoCacheAndADamagedOneChangesNothing)
{
    TempTree tree, noCacheHome, cacheHome;
    // The cache is made only inside a folder of the running account's own.
    (void)::lchown(cacheHome.root().c_str(), ::geteuid(), ::getegid());
    const std::string content = dwtest::makeBytes(30000, 2);
    tree.write("data/a", content);
    tree.write("data/b", content);
    std::string late = content;
    // Flipping one bit of byte 29999 keeps "late" equal to the pair in every byte but the last,
    // well past the first 8192. It must still never be listed with them.
    late[29999] = static_cast<char>(late[29999] ^ 1);
    tree.write("data/late", late);
    const std::string ini = settingsFile(tree);
    const std::vector<std::string> args{"--duplicates", "--format", "fdupes", "--settings", ini, "--security", "low",
                                        tree.path("data")};
    // Each run sees only XDG_CACHE_HOME pointing at the given tree's root.
    auto at = [](const TempTree& home) {
        dwtest::CliEnvironment environment;
        environment.variables = {"XDG_CACHE_HOME=" + home.root()};
        return environment;
    };
    // The exact file the cached run is expected to create, so a different name or folder fails the
    // check.
    const std::string cacheFile = cacheHome.path("diskwright/fingerprints-crc32-8192.cache");

    std::vector<std::string> withoutCache = args;
    withoutCache.insert(withoutCache.begin(), "--no-cache");
    // This uncached run's output is the reference both cached runs must match.
    const CliRun plain = runCli(tree, withoutCache, at(noCacheHome));
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_FALSE(exists(noCacheHome.path("diskwright")));

    const CliRun first = runCli(tree, args, at(cacheHome));
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.out, plain.out);
    EXPECT_TRUE(exists(cacheFile));

    // Replaces the cache with bytes that cannot parse. The run must ignore them quietly, with no
    // mention of "cache" on stderr.
    cacheHome.write("diskwright/fingerprints-crc32-8192.cache", "not a cache");
    const CliRun damaged = runCli(tree, args, at(cacheHome));
    EXPECT_EQ(damaged.exitCode, 0) << damaged.err;
    EXPECT_EQ(damaged.out, plain.out);
    EXPECT_EQ(damaged.err.find("cache"), std::string::npos);

    const CliRun help = runCli(tree, {"--help"});
    EXPECT_NE(help.out.find("--no-cache"), std::string::npos);
}

// sudo -E keeps XDG_CACHE_HOME: root then finds an account's cache, which
// that account could have filled with any claim. Root neither believes nor
// replaces it, and the account's next search still uses its own.
TEST(CliCache, RootRunWithAnotherAccountsCacheHomeLeavesThatCacheAsItWas)
{
    if (!TempTree::runningAsRoot())
        GTEST_SKIP() << "needs root and a second account";
    TempTree tree, userHome, tools;
    const std::string content = dwtest::makeBytes(30000, 3);
    tree.write("data/a", content);
    tree.write("data/b", content);
    const std::vector<std::string> args{"--duplicates", "--format", "fdupes", "--settings", settingsFile(tree),
                                        "--security", "low", tree.path("data")};
    // "theirs" holds only the account's cache home. "asUser" adds the program path from cliForUser
    // in tools, for the account's own runs.
    dwtest::CliEnvironment theirs;
    theirs.variables = {"XDG_CACHE_HOME=" + userHome.root()};
    dwtest::CliEnvironment asUser = theirs;
    asUser.program = dwtest::cliForUser(tools);
    // The account's run is what creates the cache file that root later meets.
    ASSERT_TRUE(TempTree::runAsUser([&] { return runCli(tree, args, asUser).exitCode == 0; }));
    const std::string folder = userHome.path("diskwright");
    const std::string cacheFile = folder + "/fingerprints-crc32-8192.cache";
    ASSERT_TRUE(exists(cacheFile));
    const std::string before = dwtest::readFile(cacheFile);

    // Root runs with the same cache home but the default program.
    const CliRun root = runCli(tree, args, theirs);
    EXPECT_EQ(root.exitCode, 0) << root.err;
    // Root must still report the pair, found without trusting the cached claims.
    EXPECT_NE(root.out.find(tree.path("data/a")), std::string::npos) << root.out;
    EXPECT_EQ(dwtest::readFile(cacheFile), before);
    struct stat st {};
    ASSERT_EQ(::stat(cacheFile.c_str(), &st), 0);
    // The file must still belong to the account, so root neither rewrote it nor replaced it with a
    // file of its own.
    EXPECT_EQ(st.st_uid, TempTree::userUid());
    // Exactly one entry shows that no temporary or extra file was left beside the cache.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++files;
    EXPECT_EQ(files, 1u) << "a file was left in the account's cache folder";
    EXPECT_TRUE(TempTree::runAsUser([&] { return runCli(tree, args, asUser).exitCode == 0; }));
}

}  // namespace
