#include "engine/search/path_store.h"

#include "engine/search/file_entry.h"

#include <cstdint>
#include <cstring>

namespace dw {

namespace {

// Large enough that blocks are few, small enough that the last one wastes little.
constexpr std::size_t kBlockBytes = std::size_t{256} << 10;

}  // namespace

char* PathStore::allocate(std::size_t bytes)
{
    if (bytes > left_ && bytes > kBlockBytes / 4) {
        // Kept apart: the current block goes on being filled.
        blocks_.emplace_back(new char[bytes]);
        held_ += bytes;
        return blocks_.back().get();
    }
    if (bytes > left_) {
        blocks_.emplace_back(new char[kBlockBytes]);
        held_ += kBlockBytes;
        next_ = blocks_.back().get();
        left_ = kBlockBytes;
    }
    char* at = next_;
    next_ += bytes;
    left_ -= bytes;
    return at;
}

const char* PathStore::addFolder(std::string_view folder)
{
    if (lastFolder_ && entry_path::folderText(lastFolder_) == folder)
        return lastFolder_;
    char* at = allocate(4 + folder.size());
    const auto length = static_cast<std::uint32_t>(folder.size());
    std::memcpy(at, &length, 4);
    if (!folder.empty())
        std::memcpy(at + 4, folder.data(), folder.size());
    lastFolder_ = at;
    return at;
}

const char* PathStore::addName(const char* folder, std::string_view name)
{
    name = name.substr(0, name.find('\0'));
    const std::size_t nameBytes = 2 + name.size() + 1;
    // The mark last written serves while it names this folder, the name
    // fits in the same block and the distance back fits 16 bits.
    const char* mark = mark_;
    char* at = nullptr;
    if (mark_ && markFolder_ == folder && nameBytes <= left_ &&
        static_cast<std::size_t>(next_ + 2 - mark_) <= entry_path::kMaxBack) {
        at = allocate(nameBytes);
    } else {
        const std::size_t bytes = entry_path::kMarkBytes + nameBytes;
        char* markAt = allocate(bytes);
        std::memcpy(markAt, &folder, entry_path::kMarkBytes);
        mark = markAt;
        // A record in a block of its own is never followed by another name.
        mark_ = markAt + bytes == next_ ? markAt : nullptr;
        markFolder_ = folder;
        at = markAt + entry_path::kMarkBytes;
    }
    char* text = at + 2;
    const auto back = static_cast<std::uint16_t>(text - mark);
    std::memcpy(at, &back, 2);
    if (!name.empty())
        std::memcpy(text, name.data(), name.size());
    text[name.size()] = '\0';
    return text;
}

PathStore& PathStore::operator=(PathStore&& other) noexcept
{
    if (this != &other) {
        blocks_ = std::move(other.blocks_);
        next_ = std::exchange(other.next_, nullptr);
        left_ = std::exchange(other.left_, 0);
        held_ = std::exchange(other.held_, 0);
        mark_ = std::exchange(other.mark_, nullptr);
        markFolder_ = std::exchange(other.markFolder_, nullptr);
        lastFolder_ = std::exchange(other.lastFolder_, nullptr);
        other.blocks_.clear();
    }
    return *this;
}

void PathStore::clear()
{
    blocks_.clear();
    blocks_.shrink_to_fit();
    next_ = nullptr;
    left_ = 0;
    held_ = 0;
    mark_ = nullptr;
    markFolder_ = nullptr;
    lastFolder_ = nullptr;
}

}  // namespace dw
