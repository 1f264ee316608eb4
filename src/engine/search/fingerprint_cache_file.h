#pragma once

#include "engine/search/fingerprint_cache.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dw::cache_file {

// The file: a header, the volume names and the proof contexts (each a
// 32-bit length and the bytes), the records sorted by volume and inode,
// each proof's file count, and an XXH3-64 of all that. Anything else
// (another byte order, format, record size, fingerprint kind or length) is
// someone else's file. Format 2 added the proof contexts: a file of format
// 1 is ignored, and rebuilt.
struct Header {
    char magic[8] = {'D', 'W', 'F', 'P', 'C', 'A', 'C', 'H'};
    std::uint32_t byteOrder = 0x01020304;
    std::uint32_t format = 2;
    std::uint32_t fingerprintKind = 1;  // CRC-32 of the file's beginning
    std::uint32_t prefixLength = 0;
    std::uint32_t digestKind = 1;       // XXH3-128 of the whole file
    std::uint32_t recordSize = sizeof(FingerprintCache::Record);
    std::uint64_t volumes = 0;
    std::uint64_t contexts = 0;
    std::uint64_t records = 0;
    std::uint64_t proofs = 0;
};

bool keyLess(const FingerprintCache::Record& a, const FingerprintCache::Record& b);

// One cache file, read piece by piece: a search never holds the whole file
// nor a second copy of its records. open() checks who may have written the
// file, its checksum and header; the records are then read in order, as
// often as needed.
class Reader {
public:
    ~Reader();

    // False for a missing, damaged or foreign file, and for one that
    // another account owns or that others than its owner may write: such
    // a file could claim that files differing in content were proved equal.
    bool open(const std::string& path, std::uint32_t prefixLength);
    // Back to the first record.
    void rewind();
    // The next record in the file's order, checked against the one before
    // it and the file's volumes, contexts and proofs; false at the end or on
    // a fault (then failed() tells).
    bool next(FingerprintCache::Record& record);
    bool failed() const { return failed_; }

    Header header;
    std::vector<std::string> volumes;
    std::vector<std::string> contexts;
    std::vector<std::uint32_t> proofs;

private:
    bool readNames(std::uint64_t count, std::uint64_t body, std::uint64_t& at, std::vector<std::string>& names);

    static constexpr std::size_t kChunk = 4096;
    int fd_ = -1;
    std::uint64_t recordsAt_ = 0;
    std::uint64_t next_ = 0;  // records read into the buffer so far
    std::vector<FingerprintCache::Record> buffer_;
    std::size_t buffered_ = 0;
    std::size_t used_ = 0;
    FingerprintCache::Record last_;
    bool failed_ = false;
};

// Appends `names` as the file keeps them (a 32-bit length, the bytes).
void appendNames(std::string& data, const std::vector<std::string>& names);

}  // namespace dw::cache_file
