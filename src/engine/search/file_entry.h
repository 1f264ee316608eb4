#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace dw {

// The four kinds of search, numbered by their tab; finders run in this order.
enum class ResultKind : int { ByMask = 0, BySize = 1, Duplicates = 2, Old = 3 };
inline constexpr int kResultKindCount = 4;

// Colours are 0x00BBGGRR; 0 passed to addRow means "the list's default".
using Colour = std::uint32_t;
// Stands for the desktop theme's colour (the list's base or text colour),
// resolved where the list is drawn, so a theme change is followed.
inline constexpr Colour kThemeColour = 0xFF000000u;

// Attribute bits as the lists show them (see platform/file_status.h for the mapping).
namespace attr {
inline constexpr std::uint8_t ReadOnly = 0x01;
inline constexpr std::uint8_t Hidden = 0x02;
inline constexpr std::uint8_t System = 0x04;
inline constexpr std::uint8_t Folder = 0x10;
inline constexpr std::uint8_t Archive = 0x20;
}  // namespace attr

// How a path is kept: a folder's text once for all its entries, as a
// 32-bit length and the bytes; each name as a 16-bit distance back to an
// 8-byte mark that holds the address of its folder's text, then the bytes,
// then a NUL. Names of one folder follow one mark, so a name costs three
// bytes besides its own. Read only through these helpers (nothing is aligned).
namespace entry_path {
inline constexpr std::size_t kMarkBytes = sizeof(const char*);
inline constexpr std::size_t kMaxBack = 0xFFFF;

// The text of the folder a stored name belongs to.
inline const char* folderOf(const char* name)
{
    std::uint16_t back = 0;
    std::memcpy(&back, name - 2, 2);
    const char* folder = nullptr;
    std::memcpy(&folder, name - back, kMarkBytes);
    return folder;
}
inline std::string_view folderText(const char* folder)
{
    std::uint32_t length = 0;
    std::memcpy(&length, folder, 4);
    return {folder + 4, length};
}
}  // namespace entry_path

// One file or folder met by the walk. Everything comes from one lstat().
// The path is kept in the scan list's store (one copy of a folder for all
// its entries, the name next to it), so that a walk of millions of files
// stays small: an entry copied out of its list is valid only while the list
// holds it. An entry given its path with setPath() owns a copy instead.
struct FileEntry {
    std::uint64_t size = 0;          // bytes; 0 for folders
    std::int64_t lastAccessNs = 0;   // st_atim, nanoseconds since the epoch (UTC)
    std::int64_t modifyNs = 0;       // st_mtim and st_ctim: with the size, what a later
    std::int64_t changeNs = 0;       // step compares to tell the file is as the walk saw it
    std::uint64_t device = 0;        // st_dev
    std::uint64_t inode = 0;         // st_ino
    std::uint32_t hash = 0;          // prefix CRC-32, valid when prefixRead
    std::uint8_t attributes = 0;
    bool prefixRead = false;         // the duplicate search has fingerprinted the file
    // Reported as a duplicate by an earlier search's byte proof, not read
    // again: an action compares the bytes before it relies on it.
    bool earlierProof = false;

    FileEntry() = default;
    FileEntry(const FileEntry& other) : FileEntry() { *this = other; }
    FileEntry(FileEntry&& other) noexcept : FileEntry() { *this = std::move(other); }
    FileEntry& operator=(const FileEntry& other)
    {
        if (this == &other)
            return *this;
        copyFields(other);
        if (other.ownsPath_)
            setPathParts(other.folder(), other.name());
        else
            usePath(other.name_);
        return *this;
    }
    FileEntry& operator=(FileEntry&& other) noexcept
    {
        if (this == &other)
            return *this;
        copyFields(other);
        releasePath();
        name_ = other.name_;
        ownsPath_ = other.ownsPath_;
        other.name_ = nullptr;
        other.ownsPath_ = false;
        return *this;
    }
    ~FileEntry() { releasePath(); }

    bool isFolder() const { return (attributes & attr::Folder) != 0; }
    // The name (NUL-terminated in its store: nameData() may go to a system call).
    std::string_view name() const { return name_ ? std::string_view(name_) : std::string_view(); }
    const char* nameData() const { return name_ ? name_ : ""; }
    // The folder part of the path: ends with '/', or is empty.
    std::string_view folder() const
    {
        return name_ ? entry_path::folderText(entry_path::folderOf(name_)) : std::string_view();
    }
    // The same for every entry of a folder the walk stored once, so a change
    // of folder between entries is seen without comparing text; null without a path.
    const void* folderId() const { return name_ ? entry_path::folderOf(name_) : nullptr; }
    // The full path: the folder followed by the name.
    std::string path() const
    {
        std::string full;
        const std::string_view folderPart = folder(), namePart = name();
        full.reserve(folderPart.size() + namePart.size());
        full.append(folderPart).append(namePart);
        return full;
    }
    // Splits `fullPath` into a folder and a name, kept by this entry. A NUL
    // ends the name (no file name holds one).
    void setPath(std::string_view fullPath)
    {
        auto slash = fullPath.rfind('/');
        std::string_view folderPart =
            slash == std::string_view::npos ? std::string_view() : fullPath.substr(0, slash + 1);
        setPathParts(folderPart, fullPath.substr(folderPart.size()));
    }
    // A name already stored (by ScanList), kept by its store.
    void usePath(const char* storedName)
    {
        releasePath();
        name_ = storedName;
    }

private:
    void copyFields(const FileEntry& other)
    {
        size = other.size;
        lastAccessNs = other.lastAccessNs;
        modifyNs = other.modifyNs;
        changeNs = other.changeNs;
        device = other.device;
        inode = other.inode;
        hash = other.hash;
        attributes = other.attributes;
        prefixRead = other.prefixRead;
        earlierProof = other.earlierProof;
    }
    // One block: the folder's text, a mark pointing at it, the name.
    void setPathParts(std::string_view folderPart, std::string_view namePart)
    {
        namePart = namePart.substr(0, namePart.find('\0'));
        const std::size_t folderBytes = 4 + folderPart.size();
        char* block = new char[folderBytes + entry_path::kMarkBytes + 2 + namePart.size() + 1];
        const auto length = static_cast<std::uint32_t>(folderPart.size());
        std::memcpy(block, &length, 4);
        if (!folderPart.empty())
            std::memcpy(block + 4, folderPart.data(), folderPart.size());
        const char* folderAt = block;
        std::memcpy(block + folderBytes, &folderAt, entry_path::kMarkBytes);
        const std::uint16_t back = entry_path::kMarkBytes + 2;
        char* name = block + folderBytes + back;
        std::memcpy(name - 2, &back, 2);
        if (!namePart.empty())
            std::memcpy(name, namePart.data(), namePart.size());
        name[namePart.size()] = '\0';
        releasePath();
        name_ = name;
        ownsPath_ = true;
    }
    void releasePath()
    {
        if (ownsPath_)
            delete[] entry_path::folderOf(name_);
        name_ = nullptr;
        ownsPath_ = false;
    }

    bool ownsPath_ = false;
    const char* name_ = nullptr;
};
static_assert(sizeof(FileEntry) <= 64, "entries are kept by the million");

// The name part of a path (after the last '/').
inline std::string_view fileNameOf(std::string_view path)
{
    auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The extension of a path's name including its dot ("" when the name has none).
inline std::string_view extensionOf(std::string_view path)
{
    std::string_view name = fileNameOf(path);
    auto dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

}  // namespace dw
