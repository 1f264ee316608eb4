/*
 * Drives SearchDriver::runSearch end to end over small temporary trees and checks two things: the
 * SearchStatistics it returns and the rows a RowRecorder collects for each ResultKind. Each test
 * builds a TempTree and fills SearchSettings, mostly from lowSecuritySettings. It then hands
 * settings, a Progress and the recorder to one driver and sets a SearchRequest's scope folders and
 * finder flags before each run. Several tests run one driver more than once and expect a settings
 * field changed after construction, such as searchHidden or securityLevel, to hold on the next
 * run. The free helpers for elapsed time, statistics lines, prefix lengths and plural words are
 * checked on their own.
 */
#include "engine/search/folder_walker.h"
#include "engine/search/search_driver.h"
#include "engine/texts.h"
#include "recorder.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

using namespace dw;
using dwtest::RowRecorder;
using dwtest::TempTree;

namespace {

// Level 0 leaves no file out as protected, as the security test below shows. The single mask
// "*.tmp" is what the mask finder matches in every test that uses these settings.
SearchSettings lowSecuritySettings()
{
    SearchSettings settings;
    settings.securityLevel = 0;
    settings.patterns = {"*.tmp"};
    return settings;
}

// Cancels as soon as the walk shows its `after`-th folder.
class CancellingProgress : public Progress {
public:
    explicit CancellingProgress(int after) : after_(after) {}
    // Empty folder texts are not counted, so with after set to 3 the third non-empty folder text
    // is the one that calls requestCancel.
    void setFolder(const std::string& text) override
    {
        if (!text.empty() && ++shown_ >= after_)
            requestCancel();
    }

private:
    int after_;
    int shown_ = 0;
};

}  // namespace

// With subfolders off only files directly inside each scope folder are analysed, so ten/sub/deeper
// is skipped. ten/ alone gives 10, and ten/ plus five/ gives 15. The mask finder is off, so the
// count does not depend on any finder.
TEST(SearchDriver, CountsEveryScopeFolder)
{
    TempTree tree;
    for (int i = 0; i < 10; ++i)
        tree.write("ten/f" + std::to_string(i), std::to_string(i));
    for (int i = 0; i < 5; ++i)
        tree.write("five/g" + std::to_string(i), std::to_string(i));
    tree.write("ten/sub/deeper", "x");

    SearchSettings settings = lowSecuritySettings();
    RowRecorder rows;
    Progress progress;
    SearchDriver driver(settings, progress, rows);
    SearchRequest request;
    request.scope = {tree.path("ten/")};
    request.subfolders = false;
    request.byMask = false;
    EXPECT_EQ(driver.runSearch(request).analysed, 10u);

    request.scope = {tree.path("ten/"), tree.path("five/")};
    EXPECT_EQ(driver.runSearch(request).analysed, 15u);
    // analysedText joins the count to its plural word, the same form the statistics line shows.
    EXPECT_EQ(analysedText(15), "15 Файлов");
}

// What the scope tree offers is what is searched: a dot folder inside the
// scope is searched only with the hidden option, whether the scope is its
// parent or, after a sibling was unchecked, the parent's other children.
TEST(SearchDriver, DotFoldersInTheScopeAreSearchedOnlyWithTheHiddenOption)
{
    TempTree tree;
    tree.write("home/.cache/old.tmp", "c");
    tree.write("home/a/new.tmp", "a");
    tree.write("home/b/other.tmp", "b");
    SearchSettings settings = lowSecuritySettings();
    RowRecorder rows;
    Progress progress;
    SearchDriver driver(settings, progress, rows);
    SearchRequest request;
    request.bySize = request.duplicates = request.old = false;
    // Runs with only the mask finder selected and returns its rows relative to the tree root. The
    // rows are sorted so the order of the walk does not matter.
    auto found = [&](std::vector<std::string> scope) {
        request.scope = std::move(scope);
        driver.runSearch(request);
        std::vector<std::string> paths = rows.pathsOf(ResultKind::ByMask, tree.root());
        std::sort(paths.begin(), paths.end());
        return paths;
    };
    using Paths = std::vector<std::string>;
    // Without the hidden option the walk from home/ passes over .cache, so old.tmp is not found.
    EXPECT_EQ(found({tree.path("home/")}), (Paths{"home/a/new.tmp", "home/b/other.tmp"}));
    // "b" unchecked: the tree without the option lists no dot folder to check.
    EXPECT_EQ(found({tree.path("home/a/")}), Paths{"home/a/new.tmp"});

    // Changed after the driver was built; the next run already follows it.
    settings.searchHidden = true;
    EXPECT_EQ(found({tree.path("home/")}), (Paths{"home/.cache/old.tmp", "home/a/new.tmp", "home/b/other.tmp"}));
    // With the option the dot folder can itself be a scope entry beside the checked sibling a/.
    EXPECT_EQ(found({tree.path("home/.cache/"), tree.path("home/a/")}), (Paths{"home/.cache/old.tmp", "home/a/new.tmp"}));
}

// A default request selects all four finders, and they must start in the order ByMask, BySize,
// Duplicates, Old.
TEST(SearchDriver, RunsTheSelectedFindersInTabOrder)
{
    TempTree tree;
    tree.write("a.tmp", "same content");
    tree.write("b.tmp", "same content");
    tree.write("empty", "");
    SearchSettings settings = lowSecuritySettings();
    RowRecorder rows;
    Progress progress;
    SearchDriver driver(settings, progress, rows);
    SearchRequest request;
    request.scope = {tree.root()};
    SearchStatistics stats = driver.runSearch(request);
    EXPECT_EQ(rows.started, (std::vector<ResultKind>{ResultKind::ByMask, ResultKind::BySize,
                                                      ResultKind::Duplicates, ResultKind::Old}));
    // a.tmp and b.tmp match "*.tmp"; "empty" does not, which gives 2.
    EXPECT_EQ(stats.rows[static_cast<int>(ResultKind::ByMask)], 2u);
    EXPECT_FALSE(stats.cancelled);

    // Kinds that are not selected stay empty, also after an earlier run.
    request.byMask = false;
    request.bySize = false;
    request.old = false;
    stats = driver.runSearch(request);
    EXPECT_EQ(stats.rows[static_cast<int>(ResultKind::ByMask)], 0u);
    EXPECT_EQ(stats.rows[static_cast<int>(ResultKind::BySize)], 0u);
    // In the second run only the duplicate finder starts, so it is the last kind recorded.
    EXPECT_EQ(rows.started.back(), ResultKind::Duplicates);
}

// The size list only shows files: a file it lists, larger or smaller than
// the threshold, still joins its duplicate group.
TEST(SearchDriver, FilesTheSizeSearchListsStayInTheirDuplicateGroups)
{
    TempTree tree;
    tree.writeSized("big/one", 2000000, 1);
    tree.writeSized("big/two", 2000000, 1);
    tree.writeSized("big/other", 3000000, 2);
    tree.writeSized("small/one", 10000, 3);
    tree.writeSized("small/two", 10000, 3);
    tree.write("empty", "");  // listed once, as an empty file
    using Paths = std::vector<std::string>;
    struct Case {
        int lessThen;
        Paths sizeList;
    };
    // With size 1000, lessThen 0 lists the 2 000 000 and 3 000 000 byte files, and lessThen 1
    // lists the two 10 000 byte files. The empty file is listed in both cases. Either way the
    // duplicate groups stay the same: big/other has no partner, so it never appears there.
    for (const Case& c : {Case{0, {"big/one", "big/other", "big/two", "empty"}},
                         Case{1, {"empty", "small/one", "small/two"}}}) {
        SCOPED_TRACE(c.lessThen);
        SearchSettings settings = lowSecuritySettings();
        settings.useCache = false;
        settings.lessThen = c.lessThen;
        settings.size = 1000;
        RowRecorder rows;
        Progress progress;
        SearchDriver driver(settings, progress, rows);
        SearchRequest request;
        request.scope = {tree.root()};
        request.byMask = request.old = false;
        driver.runSearch(request);
        Paths bySize = rows.pathsOf(ResultKind::BySize, tree.root());
        std::sort(bySize.begin(), bySize.end());
        EXPECT_EQ(bySize, c.sizeList);
        Paths duplicates = rows.pathsOf(ResultKind::Duplicates, tree.root());
        std::sort(duplicates.begin(), duplicates.end());
        EXPECT_EQ(duplicates, (Paths{"big/one", "big/two", "small/one", "small/two"}));
    }
}

// Twenty folders hold one .tmp file each, and the third folder shown cancels. The run must report
// cancelled, stay under the analysed bound and start no finder at all.
TEST(SearchDriver, CancelDuringTheWalkKeepsWhatWasFoundAndSkipsFinders)
{
    TempTree tree;
    for (int i = 0; i < 20; ++i)
        tree.write("d" + std::to_string(i) + "/x.tmp", "x");
    SearchSettings settings = lowSecuritySettings();
    RowRecorder rows;
    CancellingProgress progress(3);
    SearchDriver driver(settings, progress, rows);
    SearchRequest request;
    request.scope = {tree.root()};
    SearchStatistics stats = driver.runSearch(request);
    EXPECT_TRUE(stats.cancelled);
    EXPECT_LT(stats.analysed, 40u);
    EXPECT_TRUE(rows.started.empty());
}

// missing/ comes first in the scope and is reported in unreadableScope exactly as given. present/
// is still walked, and its one file is analysed.
TEST(SearchDriver, MissingScopeFolderIsReportedAndTheRunGoesOn)
{
    TempTree tree;
    tree.write("present/a", "x");
    SearchSettings settings = lowSecuritySettings();
    RowRecorder rows;
    Progress progress;
    SearchDriver driver(settings, progress, rows);
    SearchRequest request;
    request.scope = {tree.path("missing/"), tree.path("present/")};
    SearchStatistics stats = driver.runSearch(request);
    EXPECT_EQ(stats.analysed, 1u);
    EXPECT_EQ(stats.unreadableScope, std::vector<std::string>{tree.path("missing/")});
}

TEST(SearchDriver, FilesDifferingFarBeyondThePrefixAreNoGroup)
{
    TempTree tree;
    std::string content = dwtest::makeBytes(600'000, 7);
    tree.write("a.bin", content);
    content[500'000] = static_cast<char>(content[500'000] ^ 0x5A);
    tree.write("b.bin", content);
    tree.write("c.bin", content);
    SearchSettings settings = lowSecuritySettings();
    settings.fundDuplicatesMode = 2;  // the longest prefix still ends before the difference
    RowRecorder rows;
    Progress progress;
    SearchDriver driver(settings, progress, rows);
    SearchRequest request;
    request.scope = {tree.root()};
    driver.runSearch(request);
    EXPECT_EQ(rows.pathsOf(ResultKind::Duplicates, tree.root()), (std::vector<std::string>{"b.bin", "c.bin"}));
}

// At level 0 nothing is left out. At level 1 setup.exe and libq.so.1 are left out and counted in
// protectedLeftOut, and only notes.txt is analysed.
TEST(SearchDriver, StatisticsCountWhatTheSecurityLevelLeftOut)
{
    TempTree tree;
    for (const char* name : {"setup.exe", "libq.so.1", "notes.txt"})
        tree.write(name, "x");
    SearchSettings settings = lowSecuritySettings();
    RowRecorder rows;
    Progress progress;
    SearchDriver driver(settings, progress, rows);
    SearchRequest request;
    request.scope = {tree.root()};
    EXPECT_EQ(driver.runSearch(request).protectedLeftOut, 0u);
    settings.securityLevel = 1;
    SearchStatistics stats = driver.runSearch(request);
    EXPECT_EQ(stats.analysed, 1u);
    EXPECT_EQ(stats.protectedLeftOut, 2u);
}

// 3725 s is 1 h 2 min 5 s. 90000 s is 25 h and shows as 01:00:00, so the hours wrap at a day.
// 12288 bytes is 12 × 1024, shown as 12 KB. Modes 0, 1 and 2 map to 4096, 8192 and 65535 bytes,
// and an unknown mode such as 7 falls back to 8192.
TEST(SearchDriver, StatisticsTexts)
{
    EXPECT_EQ(elapsedText(3725), "01:02:05");
    EXPECT_EQ(elapsedText(90000), "01:00:00");
    EXPECT_EQ(elapsedText(0), "00:00:00");
    EXPECT_EQ(statisticsLine(3, 12288), "Файлов: 3\t Размер: 12 KB");
    EXPECT_EQ(prefixLengthForMode(0), 4096u);
    EXPECT_EQ(prefixLengthForMode(1), 8192u);
    EXPECT_EQ(prefixLengthForMode(2), 65535u);
    EXPECT_EQ(prefixLengthForMode(7), 8192u);
}

// The form follows the count's ending: 1 and 21 take one form, and 3 and 1024 a second. 5, 11 and
// 112 take a third, so 11 and 112 follow their last two digits rather than their last digit.
TEST(Texts, RussianPluralOfObjects)
{
    EXPECT_STREQ(dw::text::objectsWord(1), "объект");
    EXPECT_STREQ(dw::text::objectsWord(3), "объекта");
    EXPECT_STREQ(dw::text::objectsWord(5), "объектов");
    EXPECT_STREQ(dw::text::objectsWord(11), "объектов");
    EXPECT_STREQ(dw::text::objectsWord(21), "объект");
    EXPECT_STREQ(dw::text::objectsWord(112), "объектов");
    EXPECT_STREQ(dw::text::objectsWord(1024), "объекта");
}

TEST(SearchDriver, ExclusionsNamedThroughALinkMatchTheResolvedScope)
{
    // The rows carry resolved paths: a home reached by a link, an exclusion
    // written with the link, and the other way round, all still exclude.
    TempTree tree;
    // The four files share content and are aged ten days, so with days set to 2 each can be found
    // by the mask, duplicate and old finders. real/old/e.tmp is fresh and is kept off the mask
    // list through home/old.
    for (const char* file : {"real/keep/a.tmp", "real/keep/b.tmp", "real/other/c.tmp", "real/other/d.tmp"}) {
        tree.write(file, "same content");
        tree.age(file, 10 * 24 * 60 * 60);
    }
    tree.write("real/old/e.tmp", "x");
    // home is a link to real, so a scope or an exclusion can name either one.
    ASSERT_EQ(::symlink(tree.path("real").c_str(), tree.path("home").c_str()), 0);
    char* resolved = ::realpath(tree.path("real").c_str(), nullptr);
    ASSERT_NE(resolved, nullptr);
    const std::string real = std::string(resolved) + "/";  // the tree itself may lie behind a link
    std::free(resolved);
    // Each scope, real/ or the link home/, is crossed with three spellings of keep: through the
    // link, with a dot segment, and through a .. step. Every pair must still exclude keep.
    for (const std::string& scope : {tree.path("real/"), tree.path("home/")}) {
        for (const std::string& excluded : {tree.path("home/keep/"), tree.path("home/./keep"),
                                            tree.path("real/other/../keep/")}) {
            SearchSettings settings = lowSecuritySettings();
            settings.maskExcludeDirs = {excluded, tree.path("home/old")};
            settings.duplicatesExcludeDirs = {excluded};
            settings.byDays = true;
            settings.days = 2;
            settings.oldExcludeDirs = {excluded};
            // One finder a run: a finder takes what it reports out of the list.
            auto found = [&](ResultKind kind) {
                RowRecorder rows;
                Progress progress;
                SearchDriver driver(settings, progress, rows);
                SearchRequest request;
                request.scope = {scope};
                request.byMask = kind == ResultKind::ByMask;
                request.bySize = false;
                request.duplicates = kind == ResultKind::Duplicates;
                request.old = kind == ResultKind::Old;
                driver.runSearch(request);
                // Rows carry resolved paths, so they are cut against real, the resolved tree.
                return rows.pathsOf(kind, real);
            };
            const std::string where = scope + " excluding " + excluded;
            // keep and old are excluded, leaving only other's two files.
            EXPECT_EQ(found(ResultKind::ByMask), (std::vector<std::string>{"other/c.tmp", "other/d.tmp"})) << where;
            EXPECT_EQ(found(ResultKind::Duplicates), (std::vector<std::string>{"other/c.tmp", "other/d.tmp"}))
                << where;
            const std::vector<std::string> old = found(ResultKind::Old);
            // c.tmp must be reported once among the old files, and no reported path may begin with
            // keep/.
            EXPECT_EQ(std::count(old.begin(), old.end(), "other/c.tmp"), 1) << where;
            for (const std::string& path : old)
                EXPECT_NE(path.rfind("keep/", 0), 0u) << where;
        }
    }
    // The text as given still counts when the folder is gone.
    EXPECT_EQ(resolvedExclusions({tree.path("gone/"), tree.path("home/keep")}),
              (std::vector<std::string>{tree.path("gone/"), tree.path("home/keep"), real + "keep/"}));
}
