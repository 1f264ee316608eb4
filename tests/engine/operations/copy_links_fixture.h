#pragma once

// A duplicates list over real files for the link operations' tests.

#include "engine/operations/copy_links.h"
#include "engine/operations/checked_remove.h"
#include "engine/operations/file_operations_fixtures.h"
#include "engine/operations/own_delete.h"
#include "support/temp_tree.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Flips the byte at `offset` through a shared mapping of the file, the way
// another program holding it mapped writes: nothing but the page changes,
// and on tmpfs not even the times move.
inline void writeThroughSharedMapping(const std::string& path, std::size_t offset)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path;
    const struct stat st = lstatOf(path);
    void* map = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    ASSERT_NE(map, MAP_FAILED) << path;
    static_cast<char*>(map)[offset] ^= 0x5a;
    EXPECT_EQ(::msync(map, static_cast<std::size_t>(st.st_size), MS_SYNC), 0);
    ::munmap(map, static_cast<std::size_t>(st.st_size));
}

// Flips the byte at `offset` with a write and puts the modification time
// back: only the change time tells.
inline void rewriteWithModifyTimeBack(const std::string& path, std::size_t offset)
{
    const struct stat before = lstatOf(path);
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path;
    char byte = 0;
    ASSERT_EQ(::pread(fd, &byte, 1, static_cast<off_t>(offset)), 1);
    byte = static_cast<char>(byte ^ 0x5a);
    ASSERT_EQ(::pwrite(fd, &byte, 1, static_cast<off_t>(offset)), 1);
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    EXPECT_EQ(::futimens(fd, times), 0);
    ::close(fd);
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
