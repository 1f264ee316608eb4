// Rows deeper than PATH_MAX: every "is it still there?" check goes through
// folder handles, so a deep row that stayed is kept and reported, and one
// that went is dropped.

#include "engine/operations/file_operations.h"
#include "engine/operations/file_operations_fixtures.h"
#include "support/deep_paths.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

namespace {

using dw::FileOperations;
using dw::ResultKind;
using dw::ResultList;
using dwtest::existsDeep;
using dwtest::ScriptedPrompts;
using dwtest::TempTree;

// A row as the search makes it, for a path of any length.
void addDeepRow(ResultList& list, const std::string& path, bool checked)
{
    struct stat st {};
    ASSERT_EQ(dw::platform::statNoFollow(path, st), 0) << path.size();
    dw::FileEntry entry;
    entry.setPath(path);
    entry.size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
    entry.device = st.st_dev;
    entry.inode = st.st_ino;
    entry.attributes = dw::platform::attributesFrom(st, std::string(entry.folder()), std::string(entry.name()));
    ASSERT_TRUE(list.addRow(entry, 0, 0, 0));
    list.setChecked(list.size() - 1, checked);
}

bool hasRow(const ResultList& list, const std::string& path)
{
    for (const auto& row : list.rows())
        if (row.path == path)
            return true;
    return false;
}

TEST(DeepPaths, DeepRowsThatStayAreKeptAndThoseThatWentAreDropped)
{
    TempTree tree;
    const std::string deep = dwtest::makeDeepFolder(tree.root());
    ASSERT_GT(deep.size(), static_cast<std::size_t>(PATH_MAX));
    const std::string goes = deep + "/goes.txt";
    const std::string kept = deep + "/kept.txt";
    ASSERT_TRUE(dwtest::writeDeep(goes, "goes"));
    ASSERT_TRUE(dwtest::writeDeep(kept, "kept"));
    ResultList list(ResultKind::ByMask);
    ASSERT_NE(dwtest::makeDeepFolder(deep, deep.size() + 1), "");  // the folder "locked" holds
    const std::string lockedFolder = deep + "/" + std::string(200, 'd');
    const std::string locked = lockedFolder + "/c.txt";
    ASSERT_TRUE(dwtest::writeDeep(locked, "locked"));
    ASSERT_TRUE(dwtest::chmodDeep(lockedFolder, 0555));
    addDeepRow(list, goes, true);
    addDeepRow(list, kept, false);
    addDeepRow(list, locked, true);

    // Nothing went yet: no row is dropped as vanished.
    EXPECT_EQ(FileOperations::dropVanishedRows(list, false), 0u);
    ASSERT_EQ(list.size(), 3u);

    // As the ordinary user, the file in the read-only folder cannot go.
    EXPECT_TRUE(TempTree::runAsUser([&] {
        ScriptedPrompts prompts;
        FileOperations operations(prompts);
        dw::SearchSettings settings;
        settings.useSystemDiskOperations = false;
        auto report = operations.deleteChecked(list, settings);
        return report.done == 1 && !existsDeep(goes) && existsDeep(locked) && existsDeep(kept) &&
               list.size() == 2 && hasRow(list, kept) && hasRow(list, locked) && !hasRow(list, goes) &&
               list.row(1).textColour == dw::kUnusableRowColour;
    }));
    EXPECT_TRUE(existsDeep(locked));
    EXPECT_TRUE(existsDeep(kept));
    ASSERT_TRUE(dwtest::chmodDeep(lockedFolder, 0755));
}

}  // namespace
