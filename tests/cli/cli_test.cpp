/*
 * Runs the command-line tool end to end on scratch trees and checks its exit codes, stdout and
 * stderr. The tests cover usage errors and help text, the fdupes and JSON output forms, masks and
 * exclusions from a settings file, hidden names, size and age bounds, the security level, and
 * sessions saved and loaded back. Each test builds files with TempTree, writes a settings file
 * with settingsFile, then calls runCli one or more times and searches the captured text. Runs that
 * search pass --security low, except where the default level itself is being tested.
 */
#include "cli/cli_run.h"
#include "engine/search/file_entry.h"

#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <algorithm>

using dwtest::CliRun;
using dwtest::runCli;
using dwtest::settingsFile;
using dwtest::TempTree;

namespace {

// Unlike the space tests' helper, this keeps every element split returns, including any empty one
// at the end.
std::vector<std::string> lines(const std::string& text) { return dwtest::split(text, '\n'); }

}  // namespace

TEST(Cli, BadUsageExitsWithTwo)
{
    TempTree tree;
    // Each argument list is one usage error: no arguments, an unknown or malformed option, options
    // that conflict, or a settings file that does not exist. Every one must exit with 2 and write
    // to stderr.
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {}, {"--bogus", "."}, {"--mode", "slow", "."}, {"--larger"}, {"--days", "x", "."},
             {"--larger", "1", "--smaller", "2", "."}, {"--settings", tree.path("none.ini"), "."},
             {"--trash", "--delete", "."}, {"--mark-copies=bogus", "."}, {"--mark-copies=", "."},
             {"--mark-copies", "--mark-all", "."}, {"-0", "."}, {"--null", "--format", "json", "."},
             {"--mark-copies", "--dry-run", "."}}) {
        CliRun run = runCli(tree, args);
        // Names the first argument on failure so the failing list can be found; the empty list
        // shows nothing.
        EXPECT_EQ(run.exitCode, 2) << (args.empty() ? "" : args[0]);
        EXPECT_FALSE(run.err.empty());
    }
    // Help is no error: it exits with 0 and lists the options tested here.
    CliRun help = runCli(tree, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("--duplicates"), std::string::npos);
    for (const char* option : {"--mark-copies[=", "--mark-all", "--trash", "--delete", "--dry-run", "--yes",
                               "--allow-all-copies", "--null", "построчный"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
}

TEST(Cli, FdupesFormatListsProvenGroupsAndGoesOnPastAMissingFolder)
{
    TempTree tree;
    // one and two share 70000 bytes of content, and two sits in a folder whose name has a space.
    std::string content = dwtest::makeBytes(70000, 1);
    tree.write("data/one", content);
    tree.write("data/sub dir/two", content);
    std::string trap = content;
    // trap flips the lowest bit of its last byte. It has the same size and the same leading bytes
    // as the pair, so only a full comparison keeps it out of the group.
    trap[69999] = static_cast<char>(trap[69999] ^ 1);
    tree.write("data/trap", trap);
    tree.write("data/small a", "same");
    tree.write("data/small b", "same");
    std::string ini = settingsFile(tree);

    // The missing folder comes first: the run reports it and sets exit code 1, but still searches
    // data.
    CliRun run = runCli(tree, {"--duplicates", "--format", "fdupes", "--settings", ini, "--security", "low",
                            tree.path("missing"), tree.path("data")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("missing"), std::string::npos);
    auto out = lines(run.out);
    // Two groups, smaller size first, each followed by a blank line.
    ASSERT_EQ(out.size(), 7u) << run.out;
    // Elements 0 and 1 hold the four-byte group and elements 3 and 4 hold the 70000-byte group;
    // each pair is sorted because the order within a group is not checked.
    std::vector<std::string> first(out.begin(), out.begin() + 2), second(out.begin() + 3, out.begin() + 5);
    std::sort(first.begin(), first.end());
    std::sort(second.begin(), second.end());
    EXPECT_EQ(first, (std::vector<std::string>{tree.path("data/small a"), tree.path("data/small b")}));
    EXPECT_EQ(second, (std::vector<std::string>{tree.path("data/one"), tree.path("data/sub dir/two")}));
    EXPECT_EQ(out[2], "");
    EXPECT_EQ(out[5], "");
    // The summary on stderr counts all five files under data, the trap included.
    EXPECT_NE(run.err.find("Всего проанализировано: 5 Файлов"), std::string::npos);
}

TEST(Cli, SettingsFileSuppliesMasksAndExclusions)
{
    TempTree tree;
    tree.write("scan/a.junk", "1");
    tree.write("scan/b.tmp", "2");
    tree.write("scan/keep/c.junk", "3");
    tree.write("scan/keep2/d.junk", "4");
    // ExcludeDir0 ends in a slash, so keep is excluded while keep2, which shares the prefix keep,
    // is still searched.
    std::string ini = settingsFile(tree,
                                   "[General]\nFirstTime=0\n"
                                   "[FindMask]\nMask0=\"Junk\\t*.junk\"\nExcludeDir0=" + tree.path("scan/keep/") + "\n");
    CliRun run = runCli(tree, {"--mask", "--settings", ini, "--security", "low", tree.path("scan")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("a.junk"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("d.junk"), std::string::npos);   // a sibling is not excluded
    EXPECT_EQ(run.out.find("c.junk"), std::string::npos);
    EXPECT_EQ(run.out.find("b.tmp"), std::string::npos);

    // An exclusion from the settings that falls inside the searched folder is named on stderr.
    EXPECT_NE(run.err.find("diskwright-cli: исключено настройками программы (По маске): " + tree.path("scan/keep/") +
                           "\n"),
              std::string::npos)
        << run.err;

    // --masks replaces the masks, --exclude adds an exclusion for every kind.
    run = runCli(tree, {"--mask", "--masks", "*.tmp", "--exclude", tree.path("scan/keep2"), "--settings", ini,
                        "--security", "low", tree.path("scan")});
    // --masks *.tmp replaces the settings mask, so b.tmp is found and a.junk no longer is.
    EXPECT_NE(run.out.find("b.tmp"), std::string::npos);
    EXPECT_EQ(run.out.find("a.junk"), std::string::npos);
    EXPECT_EQ(run.err.find("keep2"), std::string::npos) << "the run's own exclusion is no surprise: " << run.err;
}

TEST(Cli, AScopeTheSettingsExcludeSaysSoInsteadOfAnEmptyListAlone)
{
    TempTree tree;
    tree.write("photos/a.jpg", "same");
    tree.write("photos/b.jpg", "same");
    tree.write("other/c", "x");
    // Both lists exclude photos, and the duplicates list also excludes a folder outside the
    // searched scope.
    const std::string ini = settingsFile(tree, "[General]\nFirstTime=0\n[FindDuplicates]\nExcludeDir0=" +
                                                   tree.path("photos/") + "\nExcludeDir1=" + tree.path("elsewhere/") +
                                                   "\n[FindOld]\nExcludeDir0=" + tree.path("photos/") + "\n");
    CliRun run = runCli(tree, {"--duplicates", "--settings", ini, "--security", "low", tree.path("photos")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // photos itself is excluded, so the duplicates list prints its header with a count of zero and
    // stderr says why.
    EXPECT_NE(run.out.find("== Одинаковые (0) =="), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("diskwright-cli: исключено настройками программы, в этой папке не ищется (Одинаковые): " +
                           tree.path("photos/") + "\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("elsewhere"), std::string::npos) << "an exclusion away from the scope is not named";
    // Only the lists asked for are named: under --duplicates alone, the old-files exclusion of
    // photos stays silent.
    EXPECT_EQ(run.err.find("По дате"), std::string::npos) << "the old-files list was not asked for";

    // Both lists asked for: one line naming both.
    run = runCli(tree, {"--duplicates", "--old", "--settings", ini, "--security", "low", tree.path("photos")});
    EXPECT_NE(run.err.find("(Одинаковые, По дате): " + tree.path("photos/") + "\n"), std::string::npos) << run.err;

    // A scope the settings leave alone: not a word.
    run = runCli(tree, {"--duplicates", "--settings", ini, "--security", "low", tree.path("other")});
    EXPECT_EQ(run.err.find("исключено"), std::string::npos) << run.err;
}

TEST(Cli, DotNamesAreSearchedWithHiddenOrWhenTheSettingsSaySo)
{
    TempTree tree;
    tree.write("scan/.cache/a.tmp", "1");
    tree.write("scan/.b.tmp", "2");
    tree.write("scan/work/c.tmp", "3");
    std::string ini = settingsFile(tree, "[General]\nFirstTime=0\n");
    // Runs a *.tmp mask search of scan with extra options and the given settings file, and returns
    // the names found in a fixed order, each followed by a space.
    auto found = [&](std::vector<std::string> extra, const std::string& settings) {
        std::vector<std::string> args = {"--mask", "--masks", "*.tmp", "--settings", settings, "--security", "low"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(tree.path("scan"));
        CliRun run = runCli(tree, args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        std::string names;
        // Each name is looked for with a leading slash, so it matches only at the start of a path
        // component.
        for (const char* name : {"a.tmp", ".b.tmp", "c.tmp"})
            if (run.out.find(std::string("/") + name) != std::string::npos)
                names += std::string(name) + ' ';
        return names;
    };
    // By default the dot folder .cache and the dot file .b.tmp are passed over, which leaves
    // c.tmp.
    EXPECT_EQ(found({}, ini), "c.tmp ");
    EXPECT_EQ(found({"--hidden"}, ini), "a.tmp .b.tmp c.tmp ");
    // SearchHidden=1 under [Global] turns dot names on without --hidden.
    const std::string hiddenOn = tree.write("hidden.ini", "[General]\nFirstTime=0\n[Global]\nSearchHidden=1\n");
    EXPECT_EQ(found({}, hiddenOn), "a.tmp .b.tmp c.tmp ");
    EXPECT_NE(runCli(tree, {"--help"}).out.find("--hidden"), std::string::npos);
}

TEST(Cli, SizeAndAgeOptions)
{
    TempTree tree;
    tree.write("f/big", std::string(5001, 'x'));
    tree.write("f/edge", std::string(5000, 'x'));
    tree.write("f/empty", "");
    tree.write("f/aged", "old");
    tree.age("f/aged", 40 * 86400);
    std::string ini = settingsFile(tree);

    // --larger 5 lists the 5001-byte file but not the 5000-byte one, so the bound is 5000 bytes
    // and exclusive; the empty file is not listed either.
    CliRun run = runCli(tree, {"--size", "--larger", "5", "--settings", ini, "--security", "low", tree.path("f")});
    EXPECT_NE(run.out.find("/f/big"), std::string::npos);
    EXPECT_EQ(run.out.find("/f/edge"), std::string::npos);
    EXPECT_EQ(run.out.find("/f/empty"), std::string::npos);

    // --empty lists only zero-length files.
    run = runCli(tree, {"--size", "--empty", "--settings", ini, "--security", "low", tree.path("f")});
    EXPECT_NE(run.out.find("/f/empty"), std::string::npos);
    EXPECT_EQ(run.out.find("/f/big"), std::string::npos);

    // aged is set 40 days back, beyond the 30 given by --days; the files that were just written
    // are not old.
    run = runCli(tree, {"--old", "--days", "30", "--settings", ini, "--security", "low", tree.path("f")});
    EXPECT_NE(run.out.find("/f/aged"), std::string::npos);
    EXPECT_EQ(run.out.find("/f/big"), std::string::npos);
}

TEST(Cli, JsonCarriesEveryRowWithOddNamesIntact)
{
    TempTree tree;
    // Three copies of the three bytes "dup", whose names hold a newline, a byte that is not UTF-8,
    // and Cyrillic with double quotes; all three must come through in JSON.
    tree.write("j/new\nline", "dup");
    tree.write(std::string("j/bad\xff"), "dup");
    tree.write("j/кириллица \"кавычки\"", "dup");
    std::string ini = settingsFile(tree);
    CliRun run = runCli(tree, {"--duplicates", "--format", "json", "--settings", ini, "--security", "low",
                            tree.path("j")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("new\\nline"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("bad\\udcff"), std::string::npos);
    EXPECT_NE(run.out.find("кириллица \\\"кавычки\\\""), std::string::npos);
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n') > 3, true);
    // All three files share their content, so there is one group and no second.
    EXPECT_NE(run.out.find("\"group\": 1"), std::string::npos);
    EXPECT_EQ(run.out.find("\"group\": 2"), std::string::npos);
    // Two of the three copies are surplus, one block each.
    struct statvfs volume {};
    ASSERT_EQ(::statvfs(tree.root().c_str(), &volume), 0);
    EXPECT_NE(run.out.find("\"surplusSizeOnDisk\": " + std::to_string(2 * volume.f_frsize) + ","), std::string::npos)
        << run.out;    // A colour that follows the desktop theme is no colour a reader could paint.
    EXPECT_EQ(run.out.find(std::to_string(dw::kThemeColour)), std::string::npos) << run.out;
}

TEST(Cli, HighSecurityHidesProtectedFiles)
{
    TempTree tree;
    tree.write("h/setup.exe", "x");
    tree.write("h/notes.txt", "x");
    std::string ini = settingsFile(tree);
    CliRun run = runCli(tree, {"--size", "--settings", ini, tree.path("h")});
    // Without --security, the default level leaves setup.exe out and counts it on stderr.
    EXPECT_EQ(run.out.find("setup.exe"), std::string::npos);
    EXPECT_NE(run.out.find("notes.txt"), std::string::npos);
    EXPECT_NE(run.err.find("\nПропущено уровнем безопасности: 1\n"), std::string::npos) << run.err;
    run = runCli(tree, {"--size", "--settings", ini, "--security", "low", tree.path("h")});
    EXPECT_EQ(run.err.find("Пропущено"), std::string::npos) << run.err;
}

// JSON readers learn what the security level left out apart from what could
// not be read, and extensions decide, not a name's last letters.
TEST(Cli, JsonCountsWhatTheSecurityLevelLeftOut)
{
    TempTree tree;
    for (const char* name : {"h/setup.exe", "h/telecom", "h/report.docx"})
        tree.write(name, "x");
    std::string ini = settingsFile(tree);
    CliRun run = runCli(tree, {"--size", "--format", "json", "--settings", ini, tree.path("h")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.find("setup.exe"), std::string::npos) << run.out;
    // telecom ends in the letters com but has no extension, so it is listed. setup.exe is left out
    // and counted under protected_left_out, while skipped stays 0.
    EXPECT_NE(run.out.find("\"telecom\""), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"report.docx\""), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"skipped\": 0, \"protected_left_out\": 1,"), std::string::npos) << run.out;
    run = runCli(tree, {"--size", "--format", "json", "--settings", ini, "--security", "low", tree.path("h")});
    EXPECT_NE(run.out.find("\"protected_left_out\": 0,"), std::string::npos) << run.out;
}

TEST(Cli, SessionSavedAfterASearchLoadsBackAndShowsWhatChanged)
{
    TempTree tree;
    // This makes two groups: one and two with 3000 bytes of shared content, and x1 and x2 with
    // three bytes each.
    std::string content = dwtest::makeBytes(3000, 7);
    tree.write("s/one", content);
    tree.write("s/two", content);
    tree.write("s/x1", "xyz");
    tree.write("s/x2", "xyz");
    std::string ini = settingsFile(tree);
    std::string session = tree.path("out/results.dwx");
    // The session path is computed before out exists, and the folder is made before the run that
    // writes into it.
    tree.mkdir("out");

    CliRun run = runCli(tree, {"--duplicates", "--settings", ini, "--security", "low", "--save-session", session,
                               tree.path("s")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::string bytes = dwtest::readFile(session);
    ASSERT_GE(bytes.size(), 16u);
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x04\x00\x00\x00", 4));

    // No folder needed; the groups come back from the row colours.
    tree.write("s/x1", "grown to eleven");
    // x1 has just grown from 3 to 15 bytes. Loading runs no search, so both groups still print
    // with their blank separators and stderr has no analysis summary.
    run = runCli(tree, {"--load-session", session, "--settings", ini, "--format", "fdupes"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    auto out = lines(run.out);
    ASSERT_EQ(out.size(), 7u) << run.out;
    EXPECT_EQ(out[2], "");
    EXPECT_EQ(out[5], "");
    EXPECT_EQ(run.err.find("Всего проанализировано"), std::string::npos);

    run = runCli(tree, {"--load-session", session, "--settings", ini, "--format", "json"});
    // Grown since the save: the stored size stays and the row says it changed.
    EXPECT_EQ(run.out.find("\"size\": 15,"), std::string::npos) << run.out;
    const auto grown = run.out.find(tree.path("s/x1"));
    ASSERT_NE(grown, std::string::npos);
    // The row is taken from x1's path up to the next closing brace.
    const std::string row = run.out.substr(grown, run.out.find('}', grown) - grown);
    EXPECT_NE(row.find("\"size\": 3,"), std::string::npos) << row;
    EXPECT_NE(row.find("\"changed\": true"), std::string::npos) << row;
    // The second group is still present.
    EXPECT_NE(run.out.find("\"group\": 2}"), std::string::npos);

    run = runCli(tree, {"--help"});
    EXPECT_NE(run.out.find("--save-session"), std::string::npos);
    EXPECT_NE(run.out.find("--load-session"), std::string::npos);
}

TEST(Cli, SessionFailuresAreReportedWithExitOne)
{
    TempTree tree;
    tree.write("f/a", "same");
    tree.write("f/b", "same");
    std::string ini = settingsFile(tree);

    CliRun run = runCli(tree, {"--size", "--settings", ini, "--security", "low", "--save-session",
                               tree.path("missing/s.dwx"), tree.path("f")});
    // A save into a folder that does not exist fails with exit code 1, after the search output is
    // printed.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("Возникла ошибка при создании файла!"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("/f/a"), std::string::npos);  // the search output still comes

    run = runCli(tree, {"--load-session", tree.path("none.dwx"), "--settings", ini});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("Не удалось прочитать файл результатов."), std::string::npos) << run.err;

    // A file cut inside the second record of the by-size list.
    std::string session = tree.path("s.dwx");
    run = runCli(tree, {"--size", "--settings", ini, "--security", "low", "--save-session", session,
                        tree.path("f")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::string bytes = dwtest::readFile(session);
    // Drops the last 14 bytes, which cuts inside the second of the two records for a and b.
    std::string cut = bytes.substr(0, bytes.size() - 8 - 6);
    tree.write("cut.dwx", cut);
    run = runCli(tree, {"--load-session", tree.path("cut.dwx"), "--size", "--settings", ini});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("Файл результатов повреждён."), std::string::npos) << run.err;
    // The record read before the cut is still shown: the by-size list header counts 1.
    EXPECT_NE(run.out.find("== По размеру (1) =="), std::string::npos) << run.out;
}
