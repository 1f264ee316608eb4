#pragma once

#include "engine/results/result_list.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace dw {

// The list's mark commands. Every change goes through ResultList::setChecked
// or removeRows, so the checked totals stay right; files are never touched.

// Checks every row.
void markAll(ResultList& list);
// Unchecks every row.
void clearAll(ResultList& list);
// Checks every unchecked row and unchecks every checked one.
void invertMarks(ResultList& list);
// Checks / unchecks the rows at `indices`; indices past the end are ignored.
void markSelected(ResultList& list, const std::vector<std::size_t>& indices);
void clearSelected(ResultList& list, const std::vector<std::size_t>& indices);
// Removes every checked row from the list; returns how many went.
std::size_t removeChecked(ResultList& list);

// True when the row at `index` of a duplicates list begins a group of copies:
// its group number differs from the row before it. Searches and session
// loads both number the groups.
bool startsCopyGroup(const ResultList& list, std::size_t index);
// What deleting every copy but one of each group of `copies` (a duplicates
// list) would give back: per group, the size on disk of its rows but the
// largest. Reads nothing from the disk.
std::uint64_t surplusCopiesSize(const ResultList& copies);
// Which copy of each duplicate group stays unchecked.
enum class KeepRule { First, Oldest, Newest, Shortest };
// Checks every row of each group but the one `keep` chooses, which is
// unchecked: one copy of every file stays. Only a copy whose file exists now
// (lstat, never following a link) is kept; when every copy is gone the first
// row stays unchecked and the group keeps no copy (groupsWithoutKeptCopy).
// First is list order. Oldest and Newest compare the modification times read
// now (nanoseconds); equal times go to the shorter path, then to name order
// (keepsBefore). Shortest counts a path's characters, not its bytes; equal
// lengths go to name order.
// A row at or below one of `keepIn` (folders, with or without a trailing
// '/') is never checked, and when a group has an existing copy there the
// rule chooses among those copies only.
void markCopies(ResultList& list, KeepRule keep, const std::vector<std::string>& keepIn = {});
// markCopies with KeepRule::First and no kept folders.
void markCopies(ResultList& list);

// The number of characters of a UTF-8 path; a byte that is not UTF-8 counts
// as one character.
std::size_t pathCharacters(const std::string& path);
// The tie rule of the keep rules: true when the copy at `a` stays before
// the one at `b` because its path is shorter in characters, or as long and
// its name (then its whole path) comes first in byte order.
bool keepsBefore(const std::string& a, const std::string& b);

// The group numbers of `copies` (a duplicates list) whose every copy would
// go if the marked rows went: a row counts as marked when it, or a folder
// row above it, is checked in any of `marking` (the lists acted on, `copies`
// among them), and an unmarked row keeps nothing when its file is gone or is
// the file of a marked row of its group seen under another path (the same
// device and inode: a bind mount or a hard link; the same inode number,
// size and times on another device: an overlay mount). Reads the files'
// status (lstat), never changes one.
std::set<std::uint32_t> groupsWithoutKeptCopy(const ResultList& copies,
                                              const std::vector<const ResultList*>& marking);

// True when `path` (without a trailing '/') or a folder above it is in `tops`.
bool atOrBelowAny(const std::string& path, const std::unordered_set<std::string>& tops);

}  // namespace dw
