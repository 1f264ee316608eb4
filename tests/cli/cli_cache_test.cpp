#include "cli_run.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using dwtest::CliRun;
using dwtest::runCli;
using dwtest::settingsFile;
using dwtest::TempTree;

namespace {

bool exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

TEST(CliCache, KeptUnderXdgCacheHomeUnlessNoCacheAndADamagedOneChangesNothing)
{
    TempTree tree, noCacheHome, cacheHome;
    const std::string content = dwtest::makeBytes(30000, 2);
    tree.write("data/a", content);
    tree.write("data/b", content);
    std::string late = content;
    late[29999] = static_cast<char>(late[29999] ^ 1);
    tree.write("data/late", late);
    const std::string ini = settingsFile(tree);
    const std::vector<std::string> args{"--duplicates", "--format", "fdupes", "--settings", ini, "--security", "low",
                                        tree.path("data")};
    auto at = [](const TempTree& home) {
        dwtest::CliEnvironment environment;
        environment.variables = {"XDG_CACHE_HOME=" + home.root()};
        return environment;
    };
    const std::string cacheFile = cacheHome.path("diskwright/fingerprints-crc32-8192.cache");

    std::vector<std::string> withoutCache = args;
    withoutCache.insert(withoutCache.begin(), "--no-cache");
    const CliRun plain = runCli(tree, withoutCache, at(noCacheHome));
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_FALSE(exists(noCacheHome.path("diskwright")));

    const CliRun first = runCli(tree, args, at(cacheHome));
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.out, plain.out);
    EXPECT_TRUE(exists(cacheFile));

    cacheHome.write("diskwright/fingerprints-crc32-8192.cache", "not a cache");
    const CliRun damaged = runCli(tree, args, at(cacheHome));
    EXPECT_EQ(damaged.exitCode, 0) << damaged.err;
    EXPECT_EQ(damaged.out, plain.out);
    EXPECT_EQ(damaged.err.find("cache"), std::string::npos);

    const CliRun help = runCli(tree, {"--help"});
    EXPECT_NE(help.out.find("--no-cache"), std::string::npos);
}

}  // namespace
