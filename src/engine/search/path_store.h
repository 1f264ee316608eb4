#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace dw {

// The paths of one scan list's entries, in the layout FileEntry reads
// (entry_path in file_entry.h): each folder's text once, each name after a
// mark of its folder. Stored bytes never move until clear(), so entries may
// be read on other threads while more are added on one.
class PathStore {
public:
    PathStore() = default;
    PathStore(const PathStore&) = delete;
    PathStore& operator=(const PathStore&) = delete;
    // Moving keeps every stored byte where it is: names given out stay valid.
    PathStore(PathStore&& other) noexcept { *this = std::move(other); }
    PathStore& operator=(PathStore&& other) noexcept;

    // Stores the text of a folder (ending with '/', or empty) and returns
    // it, to be given to addName() for each of its entries. The same text
    // as the folder stored just before is not stored again.
    const char* addFolder(std::string_view folder);
    // Stores `name` as one in `folder` (from addFolder()) and returns what
    // FileEntry::usePath() takes. A NUL ends the name.
    const char* addName(const char* folder, std::string_view name);
    // Frees everything stored: the names given out are no longer valid.
    void clear();
    // Bytes held, for measuring.
    std::size_t capacity() const { return held_; }

private:
    // `bytes` contiguous bytes; a request larger than a block gets one of its own.
    char* allocate(std::size_t bytes);

    std::vector<std::unique_ptr<char[]>> blocks_;
    char* next_ = nullptr;
    std::size_t left_ = 0;
    std::size_t held_ = 0;
    // The last mark written and the folder it names.
    const char* mark_ = nullptr;
    const char* markFolder_ = nullptr;
    const char* lastFolder_ = nullptr;  // the last addFolder() stored
};

}  // namespace dw
