/*
 * Tests the result-list filter: the request prefilled from a selected row, how mask text splits
 * into tokens, how one token matches a name, and what runFilter's Mark, Clear, Remove and
 * RemoveExcept do to a list. The fixture writes a real file for each row in a temporary tree.
 * Every run checks that the list's checked count agrees with the rows actually checked, so a
 * filter that changes marks or rows without updating that count fails.
 */
#include "engine/results/list_filter.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

namespace {

using dw::FilterAction;
using dw::FilterRequest;
using Names = std::vector<std::string>;

class FilterTest : public ::testing::Test {
protected:
    // Rows for real files; a leading '+' marks the row.
    void add(std::initializer_list<std::string> relatives)
    {
        for (std::string relative : relatives) {
            // The '+' is stripped before the file is written, so "+x/c.txt" writes x/c.txt and
            // checks its row. The size 4 is that of "data".
            bool checked = relative[0] == '+';
            list.addRow(tree.write(relative.substr(checked ? 1 : 0), "data"), dw::attr::Archive, 4, 0, 0);
            list.setChecked(list.size() - 1, checked);
        }
    }
    Names names(bool onlyChecked = false) const
    {
        Names result;
        for (const auto& row : list.rows())
            if (row.checked || !onlyChecked)
                result.push_back(dw::rowName(row));
        return result;
    }
    std::size_t run(FilterAction action, bool byFolder, const std::string& folder, bool byMask,
                    const std::string& mask)
    {
        std::size_t changed = dw::runFilter(list, {action, byFolder, folder, byMask, mask});
        EXPECT_EQ(list.checkedCount(), names(true).size());
        return changed;
    }

    dwtest::TempTree tree;
    dw::ResultList list;
};

TEST_F(FilterTest, PrefillTakesTheSelectedRowsPathAndExtension)
{
    add({"Temp/a.tmp", "Temp/README", "Temp/archive.tar.gz"});
    // The folder text is the selected row's whole path, and the mask comes from the last dot on:
    // README has no dot and gives "*", and archive.tar.gz gives "*.gz". No selection, or row 3 of
    // three rows, gives empty texts.
    FilterRequest request = dw::filterPrefill(list, 0);
    EXPECT_EQ(request.folderText, tree.path("Temp/a.tmp"));
    EXPECT_EQ(request.maskText, "*.tmp");
    EXPECT_EQ(request.action, FilterAction::Mark);
    EXPECT_FALSE(request.byFolder || request.byMask);
    EXPECT_EQ(dw::filterPrefill(list, 1).maskText, "*");
    EXPECT_EQ(dw::filterPrefill(list, 2).maskText, "*.gz");
    EXPECT_EQ(dw::filterPrefill(list, std::nullopt).folderText + dw::filterPrefill(list, 3).maskText, "");
}

TEST_F(FilterTest, TokensAndWildcards)
{
    // Semicolons, spaces and tabs separate tokens, and empty tokens are dropped. Quotes keep a
    // semicolon inside a token.
    EXPECT_EQ(dw::splitFilterTokens(";; *.a ;;;\t*.b\t;"), (Names{"*.a", "*.b"}));
    EXPECT_EQ(dw::splitFilterTokens("\"a;b\".txt;*.log"), (Names{"a;b.txt", "*.log"}));
    // A doubled quote inside quotes is one quote, and the quoted part goes on.
    EXPECT_EQ(dw::splitFilterTokens("\"say \"\"hi\"\";x\""), (Names{"say \"hi\";x"}));
    EXPECT_EQ(dw::splitFilterTokens("\"\"; ;"), Names{});

    EXPECT_TRUE(dw::matchesFilterToken("README", "*.*"));
    EXPECT_TRUE(dw::matchesFilterToken("README", "README.*"));
    EXPECT_FALSE(dw::matchesFilterToken("README", "README"));
    EXPECT_FALSE(dw::matchesFilterToken("a.TMP", "*.tmp"));
    EXPECT_FALSE(dw::matchesFilterToken("a.tmp.bak", "*.tmp"));
    EXPECT_TRUE(dw::matchesFilterToken("я.txt", "?.txt"));  // one letter, two bytes
    // Twenty stars in a row still match a 43-character name.
    EXPECT_TRUE(dw::matchesFilterToken(std::string(40, 'a') + "b.c", std::string(20, '*') + "a*b.c"));
}

TEST_F(FilterTest, MaskAloneIgnoresCase)
{
    add({"x/a.TMP", "x/b.tmp", "+x/c.txt", "x/d.txt", "x/Отчёт.ДОК"});
    // The 3 counts only rows whose mark changed: a.TMP, b.tmp and Отчёт.ДОК, since c.txt was
    // marked already. With no folder, the mask ignores case, Cyrillic included, unlike
    // matchesFilterToken above.
    EXPECT_EQ(run(FilterAction::Mark, false, "", true, "*.tmp;отчёт.*"), 3u);
    EXPECT_EQ(names(true), (Names{"a.TMP", "b.tmp", "c.txt", "Отчёт.ДОК"}));  // c.txt keeps its mark
    run(FilterAction::Clear, false, "", true, "*.TMP");
    EXPECT_EQ(names(true), (Names{"c.txt", "Отчёт.ДОК"}));
    EXPECT_EQ(list.size(), 5u);
    run(FilterAction::Remove, false, "", true, "*.док");
    EXPECT_EQ(names(), (Names{"a.TMP", "b.tmp", "c.txt", "d.txt"}));

    list.deleteAllRows();
    add({"+m/README.TXT", "m/notes.txt", "m/notes.md", "+m/a.tmp"});
    run(FilterAction::RemoveExcept, false, "", true, "*.txt");
    EXPECT_EQ(names(), (Names{"README.TXT", "notes.txt"}));
    // A row matching either token stays.
    run(FilterAction::RemoveExcept, false, "", true, "*.md;notes*");
    EXPECT_EQ(names(), (Names{"notes.txt"}));
}

// Several masks mean any of them in both remove actions: "everything except
// *.iso;*.img" keeps the images, it does not empty the list.
TEST_F(FilterTest, SeveralMasksMeanAnyOfThemWhenRemoving)
{
    struct Case {
        FilterAction action;
        const char* mask;
        Names kept;
    };
    const Case cases[] = {
        {FilterAction::RemoveExcept, "*.iso;*.img", {"a.iso", "b.img"}},
        {FilterAction::Remove, "*.iso;*.img", {"c.txt"}},
        {FilterAction::RemoveExcept, "*.iso", {"a.iso"}},
        {FilterAction::Remove, "*.iso", {"b.img", "c.txt"}},
        {FilterAction::RemoveExcept, "*.iso;", {"a.iso"}},
        {FilterAction::Remove, "; *.ISO ;", {"b.img", "c.txt"}},
        {FilterAction::RemoveExcept, "*.iso;*.img;*.iso", {"a.iso", "b.img"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        list.deleteAllRows();
        add({"d/a.iso", "d/b.img", "d/c.txt"});
        // runFilter returns the number of rows removed, which is 3 minus the rows kept. The
        // doubled *.iso in the last case still keeps each row once.
        EXPECT_EQ(run(c.action, false, "", true, c.mask), 3 - c.kept.size());
        EXPECT_EQ(names(), c.kept);
    }
}

TEST_F(FilterTest, FolderIsACaseSensitiveSubstringAndTheMaskNarrowsOnlyMarks)
{
    add({"+Temp/a.tmp", "Temp/b.TMP", "Temp/README", "temp/c.tmp", "other/Temp.txt"});
    // With the folder box on, Mark takes only rows whose path contains /Temp/ and that match
    // either mask. temp/c.tmp and other/Temp.txt are outside.
    run(FilterAction::Mark, true, "/Temp/", true, "*.tmp;*.*");  // README matches *.* with its dot
    EXPECT_EQ(names(true), (Names{"a.tmp", "b.TMP", "README"}));
    run(FilterAction::Clear, true, "/Temp/", true, "*.tmp");  // case kept: b.TMP stays marked
    EXPECT_EQ(names(true), (Names{"b.TMP", "README"}));
    run(FilterAction::Mark, true, "", false, "");  // an empty folder is in every path
    EXPECT_EQ(list.checkedCount(), 5u);

    // Remove with the folder box on drops the three rows under /Temp/ whatever the mask says.
    run(FilterAction::Remove, true, "/Temp/", true, "nothing-matches");  // the mask is ignored
    EXPECT_EQ(names(), (Names{"c.tmp", "Temp.txt"}));
    run(FilterAction::RemoveExcept, true, "/other/", false, "");
    EXPECT_EQ(names(), (Names{"Temp.txt"}));

    EXPECT_EQ(run(FilterAction::Remove, false, "/", false, "*"), 0u);  // no box checked
    EXPECT_EQ(list.size(), 1u);
}

}  // namespace
