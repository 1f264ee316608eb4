#pragma once

#include "engine/search/file_entry.h"
#include "engine/search/path_store.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace dw {

// Every entry one search run's walk met, in walk order until a finder sorts it.
// Finders may take the entries they report out of the list (the size search
// takes none of its files); what they leave is seen by the later finders. Taking out only marks an entry;
// sorting and compact() drop the marked ones, so indices stay valid while a
// finder walks the list.
class ScanList {
public:
    // Stores the text of a folder (ending with '/') for the entries that
    // follow; the walk calls it once per folder it records entries of.
    const char* addFolder(std::string_view folder) { return paths_.addFolder(folder); }
    // Appends `entry` as `name` in `folder` (from addFolder()); the path the
    // entry had, if any, is replaced.
    void append(FileEntry entry, const char* folder, std::string_view name);
    // Appends a copy of `entry` with its path (stored anew).
    void append(FileEntry entry);
    // Drops every entry and every stored path.
    void clear();

    // Entries including those taken out since the last compact().
    std::size_t slots() const { return dropped_ + entries_.size(); }
    // Entries still in the list.
    std::size_t count() const { return slots() - takenCount_; }

    // Not for an index below the one given to dropBefore().
    FileEntry& operator[](std::size_t index) { return entries_[index - dropped_]; }
    const FileEntry& operator[](std::size_t index) const { return entries_[index - dropped_]; }
    bool taken(std::size_t index) const { return taken_[index] != 0; }
    void take(std::size_t index);
    // The entries before `index` are needed no more: they are taken out and
    // their memory is freed at once; the other entries keep their indices
    // until compact(). Their paths stay stored until clear().
    void dropBefore(std::size_t index);
    // Drops the taken entries, keeping the order of the others.
    void compact();

    // Stable ascending sorts; equal keys keep their current order. Each
    // compacts first.
    void sortBySize();
    void sortByAccessTime();
    // By the name's extension (with its dot; "" first), ignoring letter case.
    void sortByExtension();
    // By the name without the folder, ignoring letter case.
    void sortByName();

private:
    // Sorts an index array with `less(a, b)` on entry indices, then moves the
    // entries into that order in place: no second copy of the list is made.
    template <typename Less>
    void sortIndices(Less less);

    // A deque grows without moving what it holds, so a large walk never needs
    // twice the list's memory at once.
    std::deque<FileEntry> entries_;
    PathStore paths_;
    std::vector<std::uint8_t> taken_;
    std::size_t takenCount_ = 0;
    std::size_t dropped_ = 0;  // entries freed from the front since the last compact()
};

// A key for comparing names while ignoring letter case (Cyrillic included).
std::string foldCase(std::string_view text);

}  // namespace dw
