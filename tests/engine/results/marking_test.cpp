#include "engine/results/marking.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

namespace {

using dw::ResultList;

constexpr dw::Colour kGrey = 0x8E8E8E, kWhite = 0xFFFFFF;

std::vector<bool> marks(const ResultList& list)
{
    std::vector<bool> result;
    for (const auto& row : list.rows())
        result.push_back(row.checked);
    return result;
}

// The running totals against a count over the rows.
void expectTotalsRight(const ResultList& list)
{
    std::uint64_t count = 0, bytes = 0;
    for (const auto& row : list.rows())
        if (row.checked) {
            ++count;
            bytes += row.sizeOnDisk;
        }
    EXPECT_EQ(list.checkedCount(), count);
    EXPECT_EQ(list.checkedSizeOnDisk(), bytes);
}

// Rows for real files of different sizes, so that a wrong row in a total shows.
void addFiles(dwtest::TempTree& tree, ResultList& list, std::vector<std::pair<std::uint32_t, dw::Colour>> rows)
{
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::uint64_t size = 3000 * (i + 1) * (i + 1);
        list.addRow(tree.writeSized("f" + std::to_string(i), size, 1), dw::attr::Archive, size, rows[i].second, 0,
                    rows[i].first);
    }
}

TEST(Marking, CommandsKeepTheCheckedTotals)
{
    dwtest::TempTree tree;
    ResultList list;
    addFiles(tree, list, std::vector<std::pair<std::uint32_t, dw::Colour>>(5));
    dw::markSelected(list, {1, 3, 99});  // past the end: ignored
    dw::invertMarks(list);
    EXPECT_EQ(marks(list), (std::vector<bool>{true, false, true, false, true}));
    expectTotalsRight(list);
    dw::clearSelected(list, {0, 1});
    EXPECT_EQ(marks(list), (std::vector<bool>{false, false, true, false, true}));
    expectTotalsRight(list);

    EXPECT_EQ(dw::removeChecked(list), 2u);
    EXPECT_EQ(list.size(), 3u);
    expectTotalsRight(list);
    EXPECT_EQ(::access(tree.path("f2").c_str(), F_OK), 0);  // rows go, files stay

    dw::markAll(list);
    EXPECT_EQ(list.checkedSizeOnDisk(), list.totalSizeOnDisk());
    dw::clearAll(list);
    EXPECT_EQ(list.checkedCount(), 0u);
    EXPECT_EQ(list.checkedSizeOnDisk(), 0u);
}

TEST(Marking, CopiesAreAllButTheFirstOfEachGroup)
{
    dwtest::TempTree tree;
    // Searched rows: groups 1, 3 and 4. Group 2 went, so 1 and 3 share a
    // colour and touch; their numbers keep them apart.
    ResultList searched{dw::ResultKind::Duplicates};
    addFiles(tree, searched, {{1, kGrey}, {1, kGrey}, {3, kGrey}, {3, kGrey}, {3, kGrey}, {4, kWhite}});
    searched.setChecked(0, true);
    dw::markCopies(searched);
    EXPECT_EQ(marks(searched), (std::vector<bool>{false, true, false, true, true, false}));
    expectTotalsRight(searched);

    EXPECT_TRUE(dw::startsCopyGroup(searched, 2));
    EXPECT_FALSE(dw::startsCopyGroup(searched, 6));
}

TEST(Marking, TheSurplusOfCopiesIsEveryRowButTheLargestOfItsGroup)
{
    dwtest::TempTree tree;
    ResultList copies{dw::ResultKind::Duplicates};
    EXPECT_EQ(dw::surplusCopiesSize(copies), 0u);
    addFiles(tree, copies, {{1, kGrey}, {1, kGrey}, {3, kGrey}, {3, kGrey}, {3, kGrey}, {4, kWhite}});
    // One copy compressed: it takes less room, and the largest one stays.
    copies.setSizeOnDisk(3, 100);
    std::uint64_t expected = copies.row(0).sizeOnDisk;  // group 1: the smaller of two
    expected += copies.row(2).sizeOnDisk + 100;          // group 3: all but row 4, the largest
    EXPECT_GT(copies.row(4).sizeOnDisk, copies.row(2).sizeOnDisk);
    EXPECT_EQ(dw::surplusCopiesSize(copies), expected);
    EXPECT_LT(dw::surplusCopiesSize(copies), copies.totalSizeOnDisk());
}

// Sets the modification time to `seconds` after the epoch plus `nanoseconds`.
void setModified(const std::string& path, std::time_t seconds, long nanoseconds = 0)
{
    struct timespec times[2] = {{seconds, 0}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// The names (paths past the tree root) of the unchecked rows.
std::vector<std::string> keptNames(const dwtest::TempTree& tree, const ResultList& list)
{
    std::vector<std::string> kept;
    for (const auto& row : list.rows())
        if (!row.checked)
            kept.push_back(row.path.substr(tree.root().size()));
    return kept;
}

TEST(Marking, KeepRulesChooseTheCopyThatStays)
{
    dwtest::TempTree tree;
    ResultList list{dw::ResultKind::Duplicates};
    auto add = [&](const std::string& name, std::uint32_t group, std::time_t modified) {
        std::string path = tree.write(name, "same");
        setModified(path, modified);
        list.addRow(path, dw::attr::Archive, 4, kGrey, 0, group);
    };
    // Group 1: "b" and "c" are equally old; "gone" was deleted after the search.
    add("g1/newer-name", 1, 2000);
    add("g1/b", 1, 1000);
    add("g1/c", 1, 1000);
    add("g1/gone-and-oldest", 1, 10);
    // Group 2: the first row is gone and would be oldest, newest and shortest.
    add("g2/z", 2, 1);
    add("g2/yy", 2, 3000);
    add("g2/xxx", 2, 3000);
    // Group 3: every copy is gone.
    add("g3/p", 3, 10);
    add("g3/q", 3, 20);
    for (const char* gone : {"g1/gone-and-oldest", "g2/z", "g3/p", "g3/q"})
        ASSERT_EQ(::unlink(tree.path(gone).c_str()), 0);

    // Only an existing copy is kept; a group with none keeps its first row.
    dw::markCopies(list, dw::KeepRule::First);
    EXPECT_EQ(keptNames(tree, list), (std::vector<std::string>{"g1/newer-name", "g2/yy", "g3/p"}));
    dw::markCopies(list, dw::KeepRule::Oldest);
    EXPECT_EQ(keptNames(tree, list), (std::vector<std::string>{"g1/b", "g2/yy", "g3/p"}));
    dw::markCopies(list, dw::KeepRule::Newest);
    EXPECT_EQ(keptNames(tree, list), (std::vector<std::string>{"g1/newer-name", "g2/yy", "g3/p"}));
    dw::markCopies(list, dw::KeepRule::Shortest);
    EXPECT_EQ(keptNames(tree, list), (std::vector<std::string>{"g1/b", "g2/yy", "g3/p"}));
    expectTotalsRight(list);
    dw::markCopies(list);
    EXPECT_EQ(keptNames(tree, list), (std::vector<std::string>{"g1/newer-name", "g2/yy", "g3/p"}));
}

TEST(Marking, KeepRulesWorkOnLoadedGroupsAndSeeNanoseconds)
{
    dwtest::TempTree tree;
    // Rows as a session load numbers them: one group per stripe.
    ResultList loaded{dw::ResultKind::Duplicates};
    struct Loaded {
        std::string name;
        dw::Colour colour;
        std::uint32_t group;
    };
    std::vector<Loaded> rows = {
        {"a1", kGrey, 1}, {"a2", kGrey, 1}, {"a3", kGrey, 1}, {"b1", kWhite, 2}, {"b2", kWhite, 2}};
    for (const auto& row : rows)
        loaded.addRow(tree.write(row.name, "x"), dw::attr::Archive, 1, row.colour, 0, row.group);
    // Within one second, a2 is the newest by a nanosecond and a3 the oldest.
    setModified(tree.path("a1"), 5000, 500);
    setModified(tree.path("a2"), 5000, 501);
    setModified(tree.path("a3"), 5000, 499);
    setModified(tree.path("b1"), 100);
    setModified(tree.path("b2"), 200);

    dw::markCopies(loaded, dw::KeepRule::Newest);
    EXPECT_EQ(keptNames(tree, loaded), (std::vector<std::string>{"a2", "b2"}));
    dw::markCopies(loaded, dw::KeepRule::Oldest);
    EXPECT_EQ(keptNames(tree, loaded), (std::vector<std::string>{"a3", "b1"}));
    expectTotalsRight(loaded);
}

TEST(Marking, TiesFallToTheShorterPathThenToNameOrderAndLengthsCountCharacters)
{
    dwtest::TempTree tree;
    ResultList list{dw::ResultKind::Duplicates};
    auto add = [&](const std::string& name, std::uint32_t group, std::time_t modified) {
        std::string path = tree.write(name, "same " + std::to_string(group));
        setModified(path, modified);
        list.addRow(path, dw::attr::Archive, 6, kGrey, 0, group);
    };
    // Group 1: one time for all; the longer path comes first in the list,
    // and the two short ones differ only by name, the later name first.
    add("t/longer-name", 1, 500);
    add("t/zz", 1, 500);
    add("t/aa", 1, 500);
    // Group 2: a Cyrillic name of five characters (ten bytes) against a Latin
    // one of six, both equally old.
    add("u/copy-1", 2, 700);
    add("u/копия", 2, 700);
    // Group 3: the same name in two folders of one length.
    add("w/b/same", 3, 900);
    add("w/a/same", 3, 900);

    for (dw::KeepRule rule : {dw::KeepRule::Oldest, dw::KeepRule::Newest, dw::KeepRule::Shortest}) {
        dw::markCopies(list, rule);
        EXPECT_EQ(keptNames(tree, list), (std::vector<std::string>{"t/aa", "u/копия", "w/a/same"}))
            << static_cast<int>(rule);
        expectTotalsRight(list);
    }
    dw::markCopies(list, dw::KeepRule::First);
    EXPECT_EQ(keptNames(tree, list), (std::vector<std::string>{"t/longer-name", "u/copy-1", "w/b/same"}));

    EXPECT_EQ(dw::pathCharacters("/д/ёж"), 5u);
    EXPECT_EQ(dw::pathCharacters(std::string("a\xff\xd0" "b")), 4u);  // broken UTF-8: a byte a character
    EXPECT_EQ(dw::pathCharacters(std::string("\xe2\x82")), 2u);       // a cut-off sequence
}

TEST(Marking, CopiesInKeptFoldersStayUnderEveryRule)
{
    dwtest::TempTree tree;
    ResultList list{dw::ResultKind::Duplicates};
    auto add = [&](const std::string& name, std::uint32_t group, std::time_t modified) {
        std::string path = tree.write(name, "group " + std::to_string(group));
        setModified(path, modified);
        list.addRow(path, dw::attr::Archive, 7, kGrey, 0, group);
    };
    // Group 1: the kept folder's copy is neither first, oldest, newest nor shortest.
    add("a", 1, 100);
    add("reference/deep/middle", 1, 200);
    add("b", 1, 300);
    // Group 2: two copies in kept folders (one in a second kept folder), one outside.
    add("c", 2, 100);
    add("reference/new", 2, 900);
    add("archive/old", 2, 400);
    // Group 3: the kept folder's copy is gone; the rule chooses among the rest.
    add("d-long", 3, 100);
    add("reference/gone", 3, 50);
    add("e", 3, 300);
    // Group 4: no copy in a kept folder; a folder whose name merely starts
    // like a kept one is not inside it.
    add("reference-not/x", 4, 100);
    add("f", 4, 200);
    ASSERT_EQ(::unlink(tree.path("reference/gone").c_str()), 0);

    const std::vector<std::string> keepIn = {tree.path("reference") + "/", tree.path("archive")};
    struct Expected {
        dw::KeepRule rule;
        std::vector<std::string> kept;
    };
    const Expected expected[] = {
        {dw::KeepRule::First, {"reference/deep/middle", "reference/new", "archive/old", "d-long", "reference/gone", "reference-not/x"}},
        {dw::KeepRule::Oldest, {"reference/deep/middle", "reference/new", "archive/old", "d-long", "reference/gone", "reference-not/x"}},
        {dw::KeepRule::Newest, {"reference/deep/middle", "reference/new", "archive/old", "reference/gone", "e", "f"}},
        {dw::KeepRule::Shortest, {"reference/deep/middle", "reference/new", "archive/old", "reference/gone", "e", "f"}},
    };
    for (const Expected& rule : expected) {
        for (std::size_t i = 0; i < list.size(); ++i)
            list.setChecked(i, true);
        dw::markCopies(list, rule.rule, keepIn);
        EXPECT_EQ(keptNames(tree, list), rule.kept) << static_cast<int>(rule.rule);
        expectTotalsRight(list);
        // Every group keeps an existing copy, so the guard lets the marks go.
        EXPECT_TRUE(dw::groupsWithoutKeptCopy(list, {&list}).empty()) << static_cast<int>(rule.rule);
    }
}

}  // namespace

namespace {

// Three groups of two copies each, none checked.
ResultList threeGroups(dwtest::TempTree& tree)
{
    ResultList list{dw::ResultKind::Duplicates};
    for (std::uint32_t group = 1; group <= 3; ++group)
        for (const char* copy : {"x", "y"}) {
            const std::string name = "g" + std::to_string(group) + "/" + copy;
            list.addRow(tree.write(name, "group " + std::to_string(group)), dw::attr::Archive, 7, 0, 0,
                        group);
        }
    return list;
}

}  // namespace

TEST(Marking, TheWholeGroupIsFoundFirstInTheMiddleAndLast)
{
    dwtest::TempTree tree;
    for (std::uint32_t whole = 1; whole <= 3; ++whole) {
        ResultList list = threeGroups(tree);
        // One copy of every group checked, both copies of `whole`.
        for (std::size_t i = 0; i < list.size(); ++i)
            list.setChecked(i, i % 2 == 1 || list.row(i).group == whole);
        EXPECT_EQ(dw::groupsWithoutKeptCopy(list, {&list}), (std::set<std::uint32_t>{whole})) << whole;
    }
    ResultList list = threeGroups(tree);
    for (std::size_t i = 0; i < list.size(); ++i)
        list.setChecked(i, true);
    EXPECT_EQ(dw::groupsWithoutKeptCopy(list, {&list}), (std::set<std::uint32_t>{1, 2, 3}));
    dw::markCopies(list);
    EXPECT_TRUE(dw::groupsWithoutKeptCopy(list, {&list}).empty());
}

TEST(Marking, ACopyIsMarkedWhenAFolderAboveItIsAndKeptOnlyWhileItExists)
{
    dwtest::TempTree tree;
    ResultList list = threeGroups(tree);
    list.setChecked(0, true);  // g1/x checked, g1/y kept
    list.setChecked(2, true);  // g2/x checked, g2/y kept
    list.setChecked(4, true);  // g3/x checked, g3/y kept
    ResultList folders{dw::ResultKind::ByMask};
    folders.addRow(tree.path("g1"), dw::attr::Folder, 0, 0, 0);
    folders.setChecked(0, true);
    EXPECT_EQ(dw::groupsWithoutKeptCopy(list, {&list, &folders}), (std::set<std::uint32_t>{1}));
    EXPECT_TRUE(dw::groupsWithoutKeptCopy(list, {&list}).empty());

    // The kept copy of g2 is gone: nothing keeps that file.
    ASSERT_EQ(::unlink(tree.path("g2/y").c_str()), 0);
    EXPECT_EQ(dw::groupsWithoutKeptCopy(list, {&list}), (std::set<std::uint32_t>{2}));
    // Nothing marked in a gone group loses nothing.
    ASSERT_EQ(::unlink(tree.path("g2/x").c_str()), 0);
    EXPECT_TRUE(dw::groupsWithoutKeptCopy(list, {&list}).empty());
}
