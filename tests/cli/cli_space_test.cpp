/*
 * Runs the tool's --space mode on a fixed scratch tree and checks it against du from coreutils:
 * tab-separated size and path lines at depth one and at full depth, the JSON tree with one folder
 * excluded, several roots with one missing, and usage errors. buildTree makes the same tree for
 * each test. lines, bytesOf and realFolder turn the output into values that can be compared, and
 * commandOutput runs du through the shell.
 */
#include "cli_run.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

using namespace dwtest;

namespace {

// Resolves links in path so the root handed to the tool and to du is the same string the tool
// prints; if realpath fails, path comes back unchanged.
std::string realFolder(const std::string& path)
{
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) ? std::string(buffer) : path;
}

std::string commandOutput(const std::string& command)
{
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, got);
        ::pclose(pipe);
    }
    return output;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result = split(text);
    // Text that ends in a newline can leave an empty last element; dropping it makes the count
    // equal the printed lines, such as the five expected at depth one.
    if (!result.empty() && result.back().empty())
        result.pop_back();
    return result;
}

// Reads the number before the first tab of a size-and-path line, so "9000\t/x" gives 9000;
// std::stoull throws if the line does not start with digits.
std::uint64_t bytesOf(const std::string& line) { return std::stoull(line.substr(0, line.find('\t'))); }

// A tree without dot names (the walk passes them over), with a hard link
// inside one folder, a sparse file and nested folders.
void buildTree(TempTree& tree)
{
    tree.writeSized("music/a.bin", 250000, 1);
    tree.writeSized("music/album/b.bin", 40000, 2);
    tree.writeSized("photos/c.bin", 9000, 3);
    ::link(tree.path("photos/c.bin").c_str(), tree.path("photos/c-again.bin").c_str());
    tree.writeSized("docs/deep/er/d.txt", 10, 4);
    tree.mkdir("empty");
    // sparse.img gets one byte and is then truncated to 20 MiB (20971520 bytes), so its apparent
    // size is far above its disk use and the two du modes differ.
    tree.write("loose.txt", "loose");
    ::truncate(tree.write("sparse.img", "s").c_str(), 20 * 1024 * 1024);
}

}  // namespace

// --space --depth 1 lists what du -B1 -x --max-depth=1 lists, biggest first.
TEST(CliSpace, DepthOneMatchesDu)
{
    TempTree tree;
    buildTree(tree);
    const std::string root = realFolder(tree.root());
    const CliRun run = runCli(tree, {"--space", "--depth", "1", root});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> ours = lines(run.out);
    ASSERT_EQ(ours.size(), 5u) << run.out;  // the root and its four folders
    // Sizes must not rise down the list, and the root, which holds everything, comes first.
    for (std::size_t i = 1; i < ours.size(); ++i)
        EXPECT_GE(bytesOf(ours[i - 1]), bytesOf(ours[i])) << run.out;
    EXPECT_EQ(ours[0].substr(ours[0].find('\t') + 1), root);
    std::vector<std::string> du = lines(commandOutput("du -B1 -x --max-depth=1 '" + root + "'"));
    // The tool orders by size and du by walk order, so both lists are sorted before whole lines
    // are compared.
    std::sort(ours.begin(), ours.end());
    std::sort(du.begin(), du.end());
    EXPECT_EQ(ours, du);

    // Without --depth every folder is listed, as du lists every folder when it has no depth limit.
    const CliRun all = runCli(tree, {"--space", root});
    std::vector<std::string> every = lines(all.out);
    std::vector<std::string> duEvery = lines(commandOutput("du -B1 -x '" + root + "'"));
    std::sort(every.begin(), every.end());
    std::sort(duEvery.begin(), duEvery.end());
    EXPECT_EQ(every, duEvery);
}

// --format json gives the whole tree with both sizes, counts and flags;
// an excluded folder is there, flagged, with nothing counted.
TEST(CliSpace, JsonGivesTheWholeTree)
{
    TempTree tree;
    buildTree(tree);
    const std::string root = realFolder(tree.root());
    const CliRun run = runCli(tree, {"--space", "--format", "json", "--exclude", root + "/music", root});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(run.out));
    ASSERT_TRUE(document.isObject()) << run.out;
    const QJsonArray roots = document.object()["space"].toArray();
    ASSERT_EQ(roots.size(), 1);
    const QJsonObject top = roots[0].toObject();
    EXPECT_EQ(top["path"].toString().toStdString(), root + "/");
    // du's --exclude=music drops the folder by name, which matches the tool's --exclude of the
    // full music path; -B1 gives disk use and -b gives apparent size.
    const std::string duDisk = commandOutput("du -s -B1 -x --exclude=music '" + root + "'");
    const std::string duApparent = commandOutput("du -sb -x --exclude=music '" + root + "'");
    // JSON numbers read back as doubles, so the sizes are cast to integers before they are
    // compared.
    EXPECT_EQ(static_cast<std::uint64_t>(top["sizeOnDisk"].toDouble()), bytesOf(duDisk));
    EXPECT_EQ(static_cast<std::uint64_t>(top["apparentSize"].toDouble()), bytesOf(duApparent));
    EXPECT_EQ(top["files"].toInt(), 4);  // c.bin once, d.txt, loose.txt, sparse.img
    const QJsonArray children = top["children"].toArray();
    ASSERT_EQ(children.size(), 4);  // music, photos, docs, empty
    bool sawMusic = false;
    for (const QJsonValue& child : children) {
        const QJsonObject folder = child.toObject();
        if (folder["name"].toString() == "music") {
            sawMusic = true;
            EXPECT_TRUE(folder["excluded"].toBool());
            EXPECT_FALSE(folder["notListed"].toBool());
            EXPECT_EQ(folder["sizeOnDisk"].toInt(), 0);
            EXPECT_TRUE(folder["children"].toArray().isEmpty());
        }
        if (folder["name"].toString() == "docs") {
            // docs has one child, deep, whose one child is er; er's path ends in a slash, like the
            // root's.
            EXPECT_EQ(folder["children"].toArray()[0].toObject()["children"].toArray()[0]
                          .toObject()["path"].toString().toStdString(),
                      root + "/docs/deep/er/");
        }
    }
    EXPECT_TRUE(sawMusic);
}

// Each folder named is a root of its own; one that cannot be read is named
// as it was given, and the others are still printed.
TEST(CliSpace, SeveralFolders)
{
    TempTree tree;
    buildTree(tree);
    const std::string root = realFolder(tree.root());
    // Depth 0 prints one line per root. photos is named first, yet music, with about 290000 bytes
    // of data against 9000, is printed first, so roots are ordered by size across the whole run.
    const CliRun run = runCli(tree, {"--space", "--depth", "0", root + "/photos", "no-such-folder", root + "/music"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("no-such-folder"), std::string::npos) << run.err;
    const std::vector<std::string> printed = lines(run.out);
    ASSERT_EQ(printed.size(), 2u) << run.out;
    EXPECT_EQ(printed[0].substr(printed[0].find('\t') + 1), root + "/music");
    EXPECT_EQ(printed[1].substr(printed[1].find('\t') + 1), root + "/photos");
}

TEST(CliSpace, UsageErrors)
{
    TempTree tree;
    // Each of these is a usage error: --depth without --space, --space with --duplicates, the
    // fdupes format with --space, and a depth that is not a number.
    EXPECT_EQ(runCli(tree, {"--depth", "1", tree.root()}).exitCode, 2);
    EXPECT_EQ(runCli(tree, {"--space", "--duplicates", tree.root()}).exitCode, 2);
    EXPECT_EQ(runCli(tree, {"--space", "--format", "fdupes", tree.root()}).exitCode, 2);
    EXPECT_EQ(runCli(tree, {"--space", "--depth", "x", tree.root()}).exitCode, 2);
    const CliRun missing = runCli(tree, {"--space", tree.path("missing")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("missing"), std::string::npos);
    EXPECT_NE(runCli(tree, {"--help"}).out.find("--space"), std::string::npos);
}
