#pragma once

// A duplicates list over real files for the link operations' tests.

#include "engine/operations/copy_links.h"
#include "engine/operations/checked_remove.h"
#include "engine/operations/file_operations_fixtures.h"
#include "engine/operations/own_delete.h"
#include "support/temp_tree.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

namespace dwtest {

inline struct stat lstatOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

inline bool sameInode(const std::string& a, const std::string& b)
{
    const struct stat x = lstatOf(a), y = lstatOf(b);
    return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

// No private name of ours anywhere below `folder`.
inline bool noPrivateNamesBelow(const std::string& folder)
{
    for (const std::string& path : dw::listFolderContents(folder))
        if (path.find(dw::kPrivateNamePrefix) != std::string::npos)
            return false;
    return true;
}

class LinkFixture : public ::testing::Test {
protected:
    // Adds a group: the first path kept (unchecked), the others marked.
    void addGroup(std::uint32_t group, const std::vector<std::string>& paths)
    {
        for (std::size_t i = 0; i < paths.size(); ++i)
            addSearchedRow(list, paths[i], i != 0, group);
    }
    std::size_t rowOf(const std::string& path) const
    {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list.row(i).path == path)
                return i;
        return list.size();
    }
    std::vector<dw::LinkOutcome> outcomes(const dw::LinkReport& report) const
    {
        std::vector<dw::LinkOutcome> whys;
        for (const auto& left : report.left)
            whys.push_back(left.why);
        return whys;
    }

    TempTree tree;
    dw::ResultList list{dw::ResultKind::Duplicates};
    RecordingProgress progress;
};

}  // namespace dwtest
