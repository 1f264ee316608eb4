#pragma once

// A file edited the way a program that maps it edits it: through a shared
// mapping. The mapping is made, and every page written once (with the byte
// it already holds), when the object is made; from then on, writes into the
// mapping change the file's bytes without moving its size or its times (the
// kernel moves them only on a page's first write after the page was
// written back, and a test takes milliseconds).

#include <sys/mman.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace dwtest {

class SharedMapping {
public:
    explicit SharedMapping(const std::string& path)
    {
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size == 0) {
            if (fd >= 0)
                ::close(fd);
            ADD_FAILURE() << "cannot map " << path;
            return;
        }
        length_ = static_cast<std::size_t>(st.st_size);
        void* at = ::mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ::close(fd);
        if (at == MAP_FAILED) {
            ADD_FAILURE() << "cannot map " << path;
            length_ = 0;
            return;
        }
        bytes_ = static_cast<char*>(at);
        const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        for (std::size_t offset = 0; offset < length_; offset += page)
            *static_cast<volatile char*>(bytes_ + offset) = bytes_[offset];
    }
    ~SharedMapping()
    {
        if (bytes_)
            ::munmap(bytes_, length_);
    }
    SharedMapping(const SharedMapping&) = delete;
    SharedMapping& operator=(const SharedMapping&) = delete;

    // Writes `bytes` at `offset` through the mapping (within the file).
    void write(std::size_t offset, const std::string& bytes)
    {
        ASSERT_NE(bytes_, nullptr);
        ASSERT_LE(offset + bytes.size(), length_);
        std::memcpy(bytes_ + offset, bytes.data(), bytes.size());
    }
    // Flips the bits of the byte at `offset`.
    void flip(std::size_t offset)
    {
        ASSERT_LT(offset, length_);
        bytes_[offset] = static_cast<char>(bytes_[offset] ^ 0x5a);
    }

private:
    char* bytes_ = nullptr;
    std::size_t length_ = 0;
};

}  // namespace dwtest
