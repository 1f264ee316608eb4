/*
 * Holds the walk's entries in a deque with one taken flag per slot, their path texts living in a
 * PathStore. Taking only sets a flag. dropBefore frees entries from the front while the flag array
 * keeps its length, so slot indices stay fixed. compact removes the flagged entries and resets
 * both arrays. Every sort compacts first, then permutes the deque in place through an index array,
 * comparing case-folded keys for names and extensions.
 */
#include "engine/search/scan_list.h"

#include <QString>

#include <algorithm>
#include <numeric>

namespace dw {

std::string foldCase(std::string_view text)
{
    // Pure ASCII text is folded byte by byte without a conversion; anything else goes through Qt's
    // Unicode case folding, so "Ä" and "ä" give one key.
    bool ascii = std::all_of(text.begin(), text.end(),
                             [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        std::string folded(text);
        for (char& c : folded)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return folded;
    }
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
        .toCaseFolded()
        .toStdString();
}

void ScanList::append(FileEntry entry, const char* folder, std::string_view name)
{
    // The entry's path now points into paths_, whose bytes stay put until clear().
    entry.usePath(paths_.addName(folder, name));
    entries_.push_back(std::move(entry));
    // One flag per slot; slots later freed by dropBefore keep theirs.
    taken_.push_back(0);
}

void ScanList::append(FileEntry entry)
{
    // The folder text is stored again only when it differs from the last folder stored, so a row
    // of entries from one folder shares one copy.
    const char* folder = paths_.addFolder(entry.folder());
    // Copied into a string so the name stays readable once the entry is moved into the call.
    const std::string name(entry.name());
    append(std::move(entry), folder, name);
}

void ScanList::clear()
{
    entries_.clear();
    entries_.shrink_to_fit();  // frees the deque's blocks
    taken_.clear();
    taken_.shrink_to_fit();
    takenCount_ = 0;
    dropped_ = 0;
    // The entries are gone: nothing refers to the paths any more.
    paths_.clear();
}

void ScanList::take(std::size_t index)
{
    // Taking a slot twice counts once, so takenCount_ stays the number of flagged slots.
    if (taken_[index] == 0) {
        taken_[index] = 1;
        ++takenCount_;
    }
}

void ScanList::dropBefore(std::size_t index)
{
    index = std::min(index, slots());
    // Starts at dropped_, so slots freed by an earlier call are not popped again; each popped slot
    // is also flagged, and count() leaves it out.
    for (std::size_t i = dropped_; i < index; ++i) {
        take(i);
        entries_.pop_front();
    }
    // A lower index than an earlier call's frees nothing and never moves dropped_ back.
    dropped_ = std::max(dropped_, index);
}

void ScanList::compact()
{
    if (takenCount_ == 0)
        return;
    std::size_t out = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        // taken_ is indexed by slot and entries_ by slot minus dropped_.
        if (taken_[dropped_ + i] != 0)
            continue;
        if (out != i)
            entries_[out] = std::move(entries_[i]);
        ++out;
    }
    // From here on, slot and deque index are the same again.
    dropped_ = 0;
    entries_.resize(out);
    taken_.assign(out, 0);
    takenCount_ = 0;
}

template <typename Less>
void ScanList::sortIndices(Less less)
{
    std::vector<std::uint32_t> order(entries_.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), less);
    // Apply the permutation cycle by cycle: position i receives entry order[i].
    for (std::uint32_t i = 0; i < order.size(); ++i) {
        if (order[i] == i)
            continue;
        // Worked cycle: order = {2, 0, 1}. At i = 0, entry 0 is held, position 0 takes entry 2 and
        // position 2 takes entry 1. Position 1, where order[1] == 0 closes the cycle, takes the
        // held entry. Each visited slot of order is set to itself, so later values of i skip it.
        FileEntry held = std::move(entries_[i]);
        std::uint32_t at = i;
        while (order[at] != i) {
            std::uint32_t from = order[at];
            entries_[at] = std::move(entries_[from]);
            order[at] = at;
            at = from;
        }
        entries_[at] = std::move(held);
        order[at] = at;
    }
}

void ScanList::sortBySize()
{
    compact();
    sortIndices([this](std::uint32_t a, std::uint32_t b) { return entries_[a].size < entries_[b].size; });
}

void ScanList::sortByAccessTime()
{
    compact();
    sortIndices([this](std::uint32_t a, std::uint32_t b) {
        return entries_[a].lastAccessNs < entries_[b].lastAccessNs;
    });
}

void ScanList::sortByExtension()
{
    compact();
    // Keys are folded once per entry, indexed like the entries, rather than on every comparison.
    std::vector<std::string> keys;
    keys.reserve(entries_.size());
    for (const FileEntry& entry : entries_)
        keys.push_back(foldCase(extensionOf(entry.name())));
    // Folded keys compare byte by byte.
    sortIndices([&keys](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
}

void ScanList::sortByName()
{
    compact();
    std::vector<std::string> keys;
    keys.reserve(entries_.size());
    for (const FileEntry& entry : entries_)
        keys.push_back(foldCase(entry.name()));
    sortIndices([&keys](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
}

}  // namespace dw
