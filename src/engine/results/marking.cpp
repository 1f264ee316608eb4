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
    return index == 0 || list.row(index).group != list.row(index - 1).group;
}

std::uint64_t surplusCopiesSize(const ResultList& copies)
{
    std::uint64_t surplus = 0;
    std::uint64_t largest = 0;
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

// Modification time in nanoseconds (lstat), or nullopt when the path is gone.
std::optional<std::int64_t> modifiedNs(const std::string& path)
{
    auto status = platform::statPath(path);
    if (!status)
        return std::nullopt;
    return status->modifyNs;
}

bool fileExists(const ResultRow& row) { return platform::statPath(row.path).has_value(); }

// The index of the row to keep among rows [begin, end) of one group.
std::size_t keptRow(const ResultList& list, std::size_t begin, std::size_t end, KeepRule keep)
{
    std::size_t kept = begin;
    switch (keep) {
    case KeepRule::First:
    case KeepRule::Shortest: {
        std::optional<std::size_t> best;
        for (std::size_t i = begin; i < end; ++i) {
            if (best && (keep == KeepRule::First ||
                         list.row(i).path.size() >= list.row(*best).path.size()))
                continue;
            if (fileExists(list.row(i)))
                best = i;
        }
        kept = best.value_or(begin);
        break;
    }
    case KeepRule::Oldest:
    case KeepRule::Newest: {
        std::optional<std::int64_t> best = modifiedNs(list.row(begin).path);
        for (std::size_t i = begin + 1; i < end; ++i) {
            std::optional<std::int64_t> time = modifiedNs(list.row(i).path);
            if (!time)
                continue;
            if (!best || (keep == KeepRule::Oldest ? *time < *best : *time > *best)) {
                best = time;
                kept = i;
            }
        }
        break;
    }
    }
    return kept;
}

}  // namespace

void markCopies(ResultList& list, KeepRule keep)
{
    for (std::size_t begin = 0; begin < list.size();) {
        std::size_t end = begin + 1;
        while (end < list.size() && !startsCopyGroup(list, end))
            ++end;
        const std::size_t kept = keptRow(list, begin, end, keep);
        for (std::size_t i = begin; i < end; ++i)
            list.setChecked(i, i != kept);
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
    for (auto slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        if (tops.count(path.substr(0, slash)))
            return true;
    return false;
}

namespace {

std::string withoutSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// Two views of one file: the same inode, or an overlay's view of a lower
// file (another device, the same inode number, size and times).
bool sameFile(const platform::FileStatus& a, const platform::FileStatus& b)
{
    if (a.inode != b.inode)
        return false;
    return a.device == b.device ||
           (a.size == b.size && a.modifyNs == b.modifyNs && a.changeNs == b.changeNs);
}

}  // namespace

std::set<std::uint32_t> groupsWithoutKeptCopy(const ResultList& copies,
                                              const std::vector<const ResultList*>& marking)
{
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
        bool keepsOne = going.empty();
        for (std::size_t k = 0; k < unmarked.size() && !keepsOne; ++k) {
            auto candidate = platform::statPath(copies.row(unmarked[k]).path);
            keepsOne = candidate.has_value();
            for (const platform::FileStatus& leaving : going)
                keepsOne = keepsOne && !sameFile(*candidate, leaving);
        }
        if (!keepsOne && copies.row(begin).group != 0)
            whole.insert(copies.row(begin).group);
        begin = end;
    }
    return whole;
}

}  // namespace dw
