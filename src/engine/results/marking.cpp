/*
 * Handles the marks on a result list, picks which copy of each duplicate group stays, and checks
 * whether the marks would remove every copy of a file. A group is a run of consecutive rows with
 * the same group number (startsCopyGroup). markCopies keeps one existing row per group, chosen by
 * keptRow: copies under the keep-in folders come first, then they are ordered by the KeepRule and
 * keepsBefore. Rows under a keep-in folder also stay unmarked. groupsWithoutKeptCopy gathers the
 * marks of several lists and lstats copies to find the groups whose every copy would go.
 */
#include "engine/results/marking.h"

#include "platform/file_status.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace dw {

namespace {

void setAll(ResultList& list, bool checked)
{
    for (std::size_t i = 0; i < list.size(); ++i)
        list.setChecked(i, checked);
}

void setSome(ResultList& list, const std::vector<std::size_t>& indices, bool checked)
{
    for (std::size_t index : indices)
        list.setChecked(index, checked);
}

}  // namespace

void markAll(ResultList& list) { setAll(list, true); }

void clearAll(ResultList& list) { setAll(list, false); }

void invertMarks(ResultList& list)
{
    for (std::size_t i = 0; i < list.size(); ++i)
        list.setChecked(i, !list.row(i).checked);
}

void markSelected(ResultList& list, const std::vector<std::size_t>& indices)
{
    setSome(list, indices, true);
}

void clearSelected(ResultList& list, const std::vector<std::size_t>& indices)
{
    setSome(list, indices, false);
}

std::size_t removeChecked(ResultList& list)
{
    return list.removeRows([](const ResultRow& row) { return row.checked; });
}

bool startsCopyGroup(const ResultList& list, std::size_t index)
{
    if (index >= list.size())
        return false;
    // Row 0 always starts a group, and an index past the end never does.
    return index == 0 || list.row(index).group != list.row(index - 1).group;
}

std::uint64_t surplusCopiesSize(const ResultList& copies)
{
    std::uint64_t surplus = 0;
    std::uint64_t largest = 0;
    // For sizes 10, 30 and 20 in one group the sum is min(10,0)+min(30,10)+min(20,30) = 0+10+20 =
    // 30, which is the total of 60 minus the largest, 30.
    for (std::size_t i = 0; i < copies.size(); ++i) {
        if (startsCopyGroup(copies, i))
            largest = 0;
        const std::uint64_t size = copies.row(i).sizeOnDisk;
        // Every row but the group's largest so far counts: at the end that is all but one.
        surplus += std::min(size, largest);
        largest = std::max(size, largest);
    }
    return surplus;
}

namespace {

// The copies of one group that may stay: existing files (lstat), with their
// modification times read now.
struct Candidate {
    std::size_t index;
    std::int64_t modifiedNs;
};

std::string withoutSlash(std::string path)
{
    // Trailing slashes are stripped, but "/" stays "/".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// True when candidate `a` is a better copy to keep than `b` under `keep`.
bool better(const ResultList& list, const Candidate& a, const Candidate& b, KeepRule keep)
{
    // Oldest and Newest fall back to keepsBefore when the times are equal.
    if (keep == KeepRule::Oldest && a.modifiedNs != b.modifiedNs)
        return a.modifiedNs < b.modifiedNs;
    if (keep == KeepRule::Newest && a.modifiedNs != b.modifiedNs)
        return a.modifiedNs > b.modifiedNs;
    return keepsBefore(list.row(a.index).path, list.row(b.index).path);
}

// The index of the row to keep among rows [begin, end) of one group.
std::size_t keptRow(const ResultList& list, std::size_t begin, std::size_t end, KeepRule keep,
                    const std::unordered_set<std::string>& keepIn)
{
    std::vector<Candidate> all, inKeptFolders;
    for (std::size_t i = begin; i < end; ++i) {
        // A copy that cannot be statted now is never chosen.
        auto status = platform::statPath(list.row(i).path);
        if (!status)
            continue;
        all.push_back({i, status->modifyNs});
        if (atOrBelowAny(withoutSlash(list.row(i).path), keepIn))
            inKeptFolders.push_back(all.back());
        // With no keep-in folders, First needs no further stats once it finds one existing copy.
        if (keep == KeepRule::First && keepIn.empty())
            break;  // the first existing copy is the answer
    }
    // Keep-in folders take priority only when some existing copy lies in one.
    const std::vector<Candidate>& candidates = inKeptFolders.empty() ? all : inKeptFolders;
    // When no copy exists, the first row is treated as kept, and so it stays unmarked.
    if (candidates.empty())
        return begin;
    if (keep == KeepRule::First)
        return candidates.front().index;
    const Candidate* best = &candidates.front();
    // Only a strictly better candidate replaces best, so among ties the earliest row wins.
    for (const Candidate& candidate : candidates)
        if (better(list, candidate, *best, keep))
            best = &candidate;
    return best->index;
}

}  // namespace

std::size_t pathCharacters(const std::string& path)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < path.size();) {
        const auto lead = static_cast<unsigned char>(path[i]);
        // The sequence length comes from the UTF-8 lead byte; a continuation byte or a byte below
        // 0xC2 at lead position counts as one.
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 1;
        std::size_t taken = 1;
        while (taken < length && i + taken < path.size() &&
               (static_cast<unsigned char>(path[i + taken]) & 0xC0) == 0x80)
            ++taken;
        // A broken sequence counts its lead byte alone; the rest count on their own.
        i += taken == length ? length : 1;
        ++count;
    }
    return count;
}

bool keepsBefore(const std::string& a, const std::string& b)
{
    // The shorter path in characters goes first, then the smaller file name, then the smaller
    // whole path by bytes: "/a/x" comes before "/ab/x".
    const std::size_t lengthA = pathCharacters(a), lengthB = pathCharacters(b);
    if (lengthA != lengthB)
        return lengthA < lengthB;
    // Slashes are removed so a folder path compares its own name rather than an empty one.
    const std::string cleanA = withoutSlash(a), cleanB = withoutSlash(b);
    const std::string_view nameA = fileNameOf(cleanA), nameB = fileNameOf(cleanB);
    if (nameA != nameB)
        return nameA < nameB;
    return a < b;
}

void markCopies(ResultList& list, KeepRule keep, const std::vector<std::string>& keepIn)
{
    std::unordered_set<std::string> keptFolders;
    for (const std::string& folder : keepIn)
        if (!folder.empty())
            keptFolders.insert(withoutSlash(folder));
    for (std::size_t begin = 0; begin < list.size();) {
        std::size_t end = begin + 1;
        while (end < list.size() && !startsCopyGroup(list, end))
            ++end;
        const std::size_t kept = keptRow(list, begin, end, keep, keptFolders);
        for (std::size_t i = begin; i < end; ++i)
            list.setChecked(i, i != kept && !atOrBelowAny(withoutSlash(list.row(i).path), keptFolders));
        begin = end;
    }
}

void markCopies(ResultList& list) { markCopies(list, KeepRule::First); }

bool atOrBelowAny(const std::string& path, const std::unordered_set<std::string>& tops)
{
    if (tops.empty())
        return false;
    if (tops.count(path))
        return true;
    // The search starts at 1 so that no empty prefix is tested; "/a/b/c" tests "/a/b/c", then
    // "/a", then "/a/b".
    for (auto slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        if (tops.count(path.substr(0, slash)))
            return true;
    return false;
}

namespace {

// Two views of one file: the same inode, or an overlay's view of a lower
// file (another device, the same inode number, size and times).
bool sameFile(const platform::FileStatus& a, const platform::FileStatus& b)
{
    // The inode must match; a different device is accepted only when the size and both times are
    // equal.
    if (a.inode != b.inode)
        return false;
    return a.device == b.device ||
           (a.size == b.size && a.modifyNs == b.modifyNs && a.changeNs == b.changeNs);
}

}  // namespace

std::set<std::uint32_t> groupsWithoutKeptCopy(const ResultList& copies,
                                              const std::vector<const ResultList*>& marking)
{
    // A copy counts as going when its own path or a folder above it is marked in any of the lists.
    std::unordered_set<std::string> marked;
    for (const ResultList* list : marking)
        for (const ResultRow& row : list->rows())
            if (row.checked)
                marked.insert(withoutSlash(row.path));
    std::set<std::uint32_t> whole;
    for (std::size_t begin = 0; begin < copies.size();) {
        std::size_t end = begin + 1;
        while (end < copies.size() && !startsCopyGroup(copies, end))
            ++end;
        // The marked copies first; then the unmarked ones only until one
        // keeps the file, so a list of millions costs about a look a group.
        std::vector<platform::FileStatus> going;
        std::vector<std::size_t> unmarked;
        for (std::size_t i = begin; i < end; ++i) {
            const std::string& path = copies.row(i).path;
            if (!atOrBelowAny(withoutSlash(path), marked))
                unmarked.push_back(i);
            else if (auto status = platform::statPath(path))
                going.push_back(*status);
        }
        // A group with nothing going is never reported.
        bool keepsOne = going.empty();
        // The first unmarked copy that exists and is not the same file as any going copy saves the
        // group; a hard link to a going copy does not.
        for (std::size_t k = 0; k < unmarked.size() && !keepsOne; ++k) {
            auto candidate = platform::statPath(copies.row(unmarked[k]).path);
            keepsOne = candidate.has_value();
            for (const platform::FileStatus& leaving : going)
                keepsOne = keepsOne && !sameFile(*candidate, leaving);
        }
        // Group 0 is never reported.
        if (!keepsOne && copies.row(begin).group != 0)
            whole.insert(copies.row(begin).group);
        begin = end;
    }
    return whole;
}

}  // namespace dw
