/*
 * Checks that exclusionsMeetingScope picks, from the settings' excluded folder lists, the folders
 * that hold the search scope or lie inside it, and tags each with the result kinds it excludes.
 * The lists mix a bare root, a sibling that shares the scope's prefix, a link to the scope and an
 * inner folder.
 */
#include "engine/search/scope_exclusions.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using dw::ResultKind;

TEST(ScopeExclusions, NamesWhatHoldsOrLiesInsideTheScopeAsTheWalkMatchesIt)
{
    dwtest::TempTree tree;
    tree.mkdir("scan/inner");
    tree.mkdir("scan2");
    ASSERT_EQ(::symlink(tree.path("scan").c_str(), tree.path("via-link").c_str()), 0);
    dw::SearchSettings settings;
    settings.duplicatesExcludeDirs = {"/", tree.path("scan2/"), tree.path("via-link/"), tree.path("scan/inner/")};
    settings.maskExcludeDirs = {tree.path("scan/inner/")};
    settings.oldExcludeDirs = {tree.root()};
    dw::SearchRequest request;
    request.scope = {tree.path("scan/")};
    request.old = false;

    const auto found = dw::exclusionsMeetingScope(settings, request);
    ASSERT_EQ(found.size(), 2u) << "\"/\" excludes nothing, a sibling sharing a prefix is no match";
    EXPECT_EQ(found[0].folder, tree.path("via-link/"));
    EXPECT_TRUE(found[0].wholeScope) << "named through a link, it still holds the scope";
    EXPECT_EQ(found[0].kinds, std::vector<ResultKind>{ResultKind::Duplicates});
    EXPECT_EQ(found[1].folder, tree.path("scan/inner/"));
    EXPECT_FALSE(found[1].wholeScope);
    EXPECT_EQ(found[1].kinds, (std::vector<ResultKind>{ResultKind::Duplicates, ResultKind::ByMask}));

    // The tree root in oldExcludeDirs was not reported above because old was off; with only old on
    // it appears, holding the whole scope.
    request.old = true;
    request.duplicates = request.byMask = false;
    const auto old = dw::exclusionsMeetingScope(settings, request);
    ASSERT_EQ(old.size(), 1u);
    EXPECT_TRUE(old[0].wholeScope);
    EXPECT_EQ(old[0].kinds, std::vector<ResultKind>{ResultKind::Old});
}

}  // namespace
