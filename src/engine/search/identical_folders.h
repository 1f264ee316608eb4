#pragma once

#include "engine/search/finders.h"
#include "engine/search/progress.h"
#include "engine/search/row_sink.h"
#include "engine/search/scan_list.h"

#include <cstdint>
#include <vector>

namespace dw {

// Keeps the duplicate finder's groups (copies of the entries with their group
// numbers) instead of passing them on, for reportIdenticalFolders.
class GroupCollector : public RowSink {
public:
    struct Member {
        FileEntry entry;
        std::uint32_t group;
    };
    void clearRows(ResultKind) override {}
    void addRow(ResultKind kind, const FileEntry& entry, Colour, Colour, std::uint32_t group) override
    {
        if (kind == ResultKind::Duplicates)
            members.push_back({entry, group});
    }
    std::uint64_t rowCount(ResultKind) const override { return members.size(); }
    std::uint64_t totalSizeOnDisk(ResultKind) const override { return 0; }

    std::vector<Member> members;  // in report order, each group's members together
};

// Reports the duplicates list with identical folders: first groups of
// folders that hold the same names (files and folders, recursively) with
// every file in one proved group with its counterpart, sharing no file (one
// inode seen in two folders, a hard link or a bind mount, is one file, not
// two copies), only the topmost such folders and only folders holding a
// non-empty file;
// then the file groups of `proved`, without the files inside those folders
// (a group left with one file goes). The walk's entries (`rest`, the list
// after the duplicate finder, folders included) suggest the folders; each is
// proved by listing it again through folder handles: a symbolic link the walk
// passed over is compared as a link (the same relative name and target text in
// every folder of a group, never followed); another entry the walk did not
// record (a dot name, a special file, a protected file), a file that
// is no longer the inode and state the walk saw, a mount over any name inside
// or an unreadable folder keeps it out. A folder row's size is the sum of the
// files below it, a file of several names counted once. Reads no file's
// contents, changes nothing; excluded folders never take part.
void reportIdenticalFolders(const ScanList& rest, const GroupCollector& proved, const DuplicateOptions& options,
                            Progress& progress, RowSink& rows);

}  // namespace dw
