/*
 * Builds the rows of a results list and keeps its four running totals in step with them. Rows come
 * from a path whose status is read now (addRow), from a session row checked against the file now
 * (addLoadedRow), or from an entry the walk already examined (makeRow, addRow); all of them get
 * their colours from buildRow and enter the totals through countIn. Each method here that changes
 * a counted field (checked, size on disk, presence) calls countOut before the change and countIn
 * after it. Size on disk is the size rounded up to the volume's block size, using the allocated
 * size for a compressed file.
 */
#include "engine/results/result_list.h"

#include "engine/results/type_description.h"
#include "engine/settings/protected_files.h"
#include "platform/file_status.h"
#include "platform/volumes.h"

#include <cstdio>
#include <ctime>

namespace dw {

namespace {

// Rejects a row that is a folder and a system entry at once, and any path whose name (as
// fileNameOf gives it) is empty.
bool acceptable(const std::string& path, std::uint8_t attributes)
{
    // Both bits must be set: a plain folder or a system file passes.
    const std::uint8_t systemFolder = attr::Folder | attr::System;
    if ((attributes & systemFolder) == systemFolder)
        return false;
    return !fileNameOf(path).empty();
}

// Rounds up to whole blocks, at least one; an unknown block size (0) leaves
// the bytes as they are.
std::uint64_t roundToBlocks(std::uint64_t bytes, std::uint64_t blockSize)
{
    if (blockSize == 0)
        return bytes;
    // With 4096-byte blocks, 1 byte gives 4096, 4096 gives 4096 and 4097 gives 2 blocks, 8192. A
    // size of 0 would also give one block, so callers map a size of 0 to 0 before they call this.
    if (bytes <= blockSize)
        return blockSize;
    std::uint64_t blocks = bytes / blockSize + (bytes % blockSize != 0 ? 1 : 0);
    return blocks * blockSize;
}

// statfs() follows links, so a link (or anything not a file or folder) is
// asked about through its folder: the cache entry for its device must
// describe the device the link lives on, not the one it points to.
std::string volumeProbePath(const std::string& path, bool fileOrFolder)
{
    if (fileOrFolder)
        return path;
    // "/a/b/link" is probed as "/a/b", "/link" as "/", and a bare "link" as ".".
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The text colour a row's attributes give it, over `base`.
Colour attributeColour(const ListAppearance& appearance, std::uint8_t attributes, bool compressed, Colour base)
{
    // The first attribute that has a colour of its own wins.
    if (attributes & attr::System)
        return appearance.sysColor;
    // A compressed file's colour ranks below System but above ReadOnly, Hidden and Archive.
    if (compressed)
        return appearance.compressedColor;
    if (attributes & attr::ReadOnly)
        return appearance.readOnlyColor;
    if (attributes & attr::Hidden)
        return appearance.hiddenColor;
    if (attributes & attr::Archive)
        return appearance.archiveColor;
    return base;
}

}  // namespace

// A typeId of 0 means the description has not been looked up yet. The number is cached in the
// row's mutable field, so later calls skip the lookup.
const std::string& rowTypeText(const ResultRow& row)
{
    if (row.typeId == 0)
        row.typeId = typeDescriptionId(row.path, row.isFolder());
    return typeDescriptionText(row.typeId);
}

std::string rowDateText(const ResultRow& row)
{
    if (row.missing)
        return {};
    // Division truncates toward zero, so a negative time is floored by hand: -1 ns gives 0 with
    // remainder -1, and the date becomes the second before the epoch.
    std::int64_t seconds = row.lastAccessNs / 1'000'000'000;
    if (row.lastAccessNs % 1'000'000'000 < 0)
        --seconds;
    std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local {};
    if (!::localtime_r(&time, &local))
        return {};
    char text[40];
    // The day and month are padded to two digits and the year is printed in full.
    std::snprintf(text, sizeof text, "%.2d.%.2d.%d", local.tm_mday, local.tm_mon + 1,
                  local.tm_year + 1900);
    return text;
}

ResultList::ResultList(ResultKind kind, ListAppearance appearance)
    : kind_(kind), appearance_(appearance)
{
}

bool ResultList::addRow(const std::string& path, std::uint8_t attributes, std::uint64_t size,
                        Colour backColour, Colour textColour, std::uint32_t group)
{
    return addRowWithStatus(path, attributes, size, backColour, textColour, group,
                            platform::statPath(path));
}

bool ResultList::addRowWithStatus(const std::string& path, std::uint8_t attributes,
                                  std::uint64_t size, Colour backColour, Colour textColour,
                                  std::uint32_t group,
                                  const std::optional<platform::FileStatus>& status)
{
    // Nothing is counted or appended for a rejected path.
    if (!acceptable(path, attributes))
        return false;
    // A file that is gone (a stale session, a file removed after the walk)
    // still gets its row, shown as missing: it takes no room on the disk.
    if (!status) {
        // A missing row has no size on disk and is not compressed; countIn then adds it to
        // missingCount_ only.
        ResultRow row =
            buildRow(path, attributes, size, backColour, textColour, group, false, 0);
        row.missing = true;
        countIn(row);
        rows_.push_back(std::move(row));
        return true;
    }
    // The volume is looked up by device, probed through the path volumeProbePath chooses.
    platform::VolumeInfo volume = platform::volumeOf(
        status->device, volumeProbePath(path, status->isRegular() || status->isFolder()));
    bool compressed = platform::isCompressed(path, volume);
    // An empty file takes nothing on disk rather than one block. A compressed file uses the bytes
    // actually allocated, which are then rounded up to whole blocks as well.
    std::uint64_t sizeOnDisk =
        size == 0 ? 0 : roundToBlocks(compressed ? status->allocated : size, volume.blockSize);
    ResultRow row =
        buildRow(path, attributes, size, backColour, textColour, group, compressed, sizeOnDisk);
    row.lastAccessNs = status->accessNs;
    row.device = status->device;
    row.inode = status->inode;
    row.modifyNs = status->modifyNs;
    row.changeNs = status->changeNs;
    countIn(row);
    rows_.push_back(std::move(row));
    return true;
}

bool ResultList::addLoadedRow(const std::string& path, std::uint8_t storedAttributes,
                              std::uint32_t storedSize, Colour backColour, std::uint32_t group,
                              bool hideProtected)
{
    auto status = platform::statPath(path);
    // A file that is gone keeps the session's own attributes and size.
    if (!status) {
        if (!addRowWithStatus(path, storedAttributes, storedSize, backColour, 0, group, status))
            return false;
        rows_.back().fromSession = true;
        return true;
    }
    // Only files are checked against the protected list; folders always get their row.
    if (hideProtected && !status->isFolder() && isProtectedFile(path, status->attributes))
        return false;
    const std::uint64_t current = status->isFolder() ? 0 : status->size;
    // The session keeps 32 bits of the size: equal low bits are the same
    // size as far as it can tell, and the file's full size is the better one.
    const bool changed = static_cast<std::uint32_t>(current) != storedSize;
    if (!addRowWithStatus(path, status->attributes, changed ? storedSize : current, backColour, 0,
                          group, status))
        return false;
    ResultRow& row = rows_.back();
    row.fromSession = true;
    if (changed && !row.missing) {
        row.changed = true;
        row.textColour = kChangedRowColour;
    }
    return true;
}

bool ResultList::addRow(const FileEntry& entry, Colour backColour, Colour textColour,
                        std::uint32_t group)
{
    std::optional<ResultRow> row = makeRow(entry, backColour, textColour, group);
    if (!row)
        return false;
    countIn(*row);
    rows_.push_back(std::move(*row));
    return true;
}

std::optional<ResultRow> ResultList::makeRow(const FileEntry& entry, Colour backColour,
                                              Colour textColour, std::uint32_t group) const
{
    // Sized exactly: a million rows keep a million of these.
    std::string path = entry.path();
    if (!acceptable(path, entry.attributes))
        return std::nullopt;
    // Without a status, the Folder or Archive bit stands for "file or folder" when choosing the
    // volume probe path.
    bool fileOrFolder = (entry.attributes & (attr::Folder | attr::Archive)) != 0;
    platform::VolumeInfo volume =
        platform::volumeOf(entry.device, volumeProbePath(path, fileOrFolder));
    bool compressed = platform::isCompressed(path, volume);
    // An uncompressed file's size on disk comes from its logical size.
    std::uint64_t onDisk = entry.size;
    if (compressed) {
        // Only compressed files need the allocated size the walk did not keep.
        if (auto status = platform::statPath(path))
            onDisk = status->allocated;
    }
    std::uint64_t sizeOnDisk = entry.size == 0 ? 0 : roundToBlocks(onDisk, volume.blockSize);
    ResultRow row = buildRow(std::move(path), entry.attributes, entry.size, backColour,
                            textColour, group, compressed, sizeOnDisk);
    row.lastAccessNs = entry.lastAccessNs;
    row.device = entry.device;
    row.inode = entry.inode;
    row.modifyNs = entry.modifyNs;
    row.changeNs = entry.changeNs;
    // Nothing was proved in this run: acting on it proves again, as for a session's row.
    row.fromSession = entry.earlierProof;
    return row;
}

// A colour of 0 takes the appearance default. The text colour is only the base for
// attributeColour, so any coloured attribute overrides the text colour passed in.
ResultRow ResultList::buildRow(std::string path, std::uint8_t attributes, std::uint64_t size,
                               Colour backColour, Colour textColour, std::uint32_t group,
                               bool compressed, std::uint64_t sizeOnDisk) const
{
    ResultRow row;
    row.path = std::move(path);
    row.attributes = attributes;
    row.size = size;
    row.sizeOnDisk = sizeOnDisk;
    row.group = group;
    row.backColour = backColour != 0 ? backColour : appearance_.bkColor;
    row.textColour = attributeColour(appearance_, attributes, compressed,
                                     textColour != 0 ? textColour : appearance_.defaultColor);
    return row;
}

void ResultList::applyAppearance(const ListAppearance& appearance)
{
    const ListAppearance old = appearance_;
    appearance_ = appearance;
    bool striped = false;
    std::uint32_t group = 0;
    for (ResultRow& row : rows_) {
        // The stripe turns on at the first group and flips at each later change of group. Rows of
        // group 0 leave it alone and take BkColor. For groups 1,1,2,3 the backgrounds are
        // duplicates, duplicates, bk, duplicates.
        if (row.group != 0 && row.group != group) {
            striped = group == 0 ? true : !striped;
            group = row.group;
        }
        row.backColour = row.group != 0 && striped ? appearance.duplicatesColor : appearance.bkColor;
        // A changed row keeps kChangedRowColour.
        if (row.changed)
            continue;
        // Whether the file was compressed is known only by the colour it got.
        if (row.textColour == attributeColour(old, row.attributes, false, old.defaultColor))
            row.textColour = attributeColour(appearance, row.attributes, false, appearance.defaultColor);
        else if (row.textColour == old.compressedColor)
            row.textColour = attributeColour(appearance, row.attributes, true, appearance.defaultColor);
    }
}

void ResultList::countIn(const ResultRow& row)
{
    // A missing row enters only missingCount_, even when checked, so checking it moves no total.
    if (row.missing) {
        ++missingCount_;
        return;
    }
    totalSizeOnDisk_ += row.sizeOnDisk;
    if (row.checked) {
        ++checkedCount_;
        checkedSizeOnDisk_ += row.sizeOnDisk;
    }
}

// Must see the row exactly as countIn saw it, so callers run it before altering any counted field.
void ResultList::countOut(const ResultRow& row)
{
    if (row.missing) {
        --missingCount_;
        return;
    }
    totalSizeOnDisk_ -= row.sizeOnDisk;
    if (row.checked) {
        --checkedCount_;
        checkedSizeOnDisk_ -= row.sizeOnDisk;
    }
}

void ResultList::removeRow(std::size_t index)
{
    // An index past the end is ignored.
    if (index >= rows_.size())
        return;
    countOut(rows_[index]);
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(index));
}

void ResultList::deleteAllRows()
{
    rows_.clear();
    // The deque's blocks are given back, not just emptied. The totals are reset directly, since no
    // row is left to count out.
    rows_.shrink_to_fit();
    missingCount_ = 0;
    totalSizeOnDisk_ = 0;
    checkedCount_ = 0;
    checkedSizeOnDisk_ = 0;
}

std::vector<ResultRow> ResultList::takeAllRows()
{
    // The rows are moved out, and deleteAllRows then zeroes the totals. A list that adopts them
    // through appendRows counts each one in again.
    std::vector<ResultRow> rows(std::make_move_iterator(rows_.begin()),
                                std::make_move_iterator(rows_.end()));
    deleteAllRows();
    return rows;
}

void ResultList::appendRows(std::vector<ResultRow> rows)
{
    for (ResultRow& row : rows) {
        countIn(row);
        rows_.push_back(std::move(row));
    }
}

void ResultList::setChecked(std::size_t index, bool checked)
{
    if (index >= rows_.size())
        return;
    ResultRow& row = rows_[index];
    // Setting the same state again returns early; otherwise countOut and countIn would still
    // balance, so this only saves work.
    if (row.checked == checked)
        return;
    countOut(row);
    row.checked = checked;
    countIn(row);
}

void ResultList::setSizeOnDisk(std::size_t index, std::uint64_t sizeOnDisk)
{
    // Unlike setChecked, a bad index throws std::out_of_range here.
    ResultRow& row = rows_.at(index);
    countOut(row);
    row.sizeOnDisk = sizeOnDisk;
    countIn(row);
}

void ResultList::setLinked(std::size_t index, RowLink link, std::uint64_t device,
                           std::uint64_t inode, std::int64_t modifyNs, std::int64_t changeNs,
                           std::uint64_t sizeOnDisk)
{
    // The row is unchecked first, so the checked totals drop the old size before the row is
    // counted out and in again with the new one.
    setChecked(index, false);
    ResultRow& row = rows_.at(index);
    countOut(row);
    row.link = link;
    row.device = device;
    row.inode = inode;
    row.modifyNs = modifyNs;
    row.changeNs = changeNs;
    row.sizeOnDisk = sizeOnDisk;
    countIn(row);
}

std::string ResultList::columnText(std::size_t index, int column) const
{
    const ResultRow& row = rows_.at(index);
    switch (column) {
    case ColName:
        return rowName(row);
    case ColPath:
        return row.path;
    case ColSize:
        // A folder shows a size only as a copy of another folder.
        return row.isFolder() && row.size == 0 ? std::string() : FormatSize(row.size, 3);
    case ColSizeOnDisk:
        // Folders and missing files show no size on disk.
        return row.isFolder() || row.missing ? std::string() : FormatSize(row.sizeOnDisk, 3);
    case ColAccessed:
        return rowDateText(row);
    case ColType:
        return rowTypeText(row);
    default:
        return {};
    }
}

std::string rowName(const ResultRow& row) { return std::string(fileNameOf(row.path)); }

}  // namespace dw
