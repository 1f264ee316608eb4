#pragma once

// Files for the fuzz targets whose code reads from disk. Everything lives in
// one folder per process under $TMPDIR, removed when the process ends.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace dwfuzz {

class ScratchFolder {
public:
    ScratchFolder()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/dw-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();  // no scratch folder: every later input would be misread
        path_ = pattern + "/";
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The process's scratch folder, ending with '/'.
inline const std::string& scratchFolder()
{
    static ScratchFolder folder;
    return folder.path();
}

// Replaces the file at `path` with the bytes; aborts when it cannot, since
// the target would then read something other than the input.
inline void writeFile(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || (size != 0 && std::fwrite(data, 1, size, file) != size) || std::fclose(file) != 0)
        std::abort();
}

}  // namespace dwfuzz
