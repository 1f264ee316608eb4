/*
 * Reads the cache file piece by piece. open() takes the descriptor from platform::openOwnFile,
 * bounds the file's size, hashes all but the last 8 bytes with XXH3-64 and compares that to the
 * stored trailing sum, and only then reads the header, the volume and context names and the
 * per-proof file counts. next() then streams the records in chunks of kChunk, checking each one's
 * indexes and that keys strictly ascend; rewind() starts the stream again. appendNames writes
 * names in the layout readNames parses.
 */
#include "engine/search/fingerprint_cache_file.h"

#include "platform/file_status.h"
#include "platform/own_files.h"

#include <unistd.h>
#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <type_traits>

namespace dw::cache_file {

namespace {

using Record = FingerprintCache::Record;

static_assert(std::is_trivially_copyable_v<Record>);
static_assert(sizeof(Record) == 88, "the record is the file format");
static_assert(std::is_trivially_copyable_v<Header>);

// No cache file is trusted to be larger than this before it is even read.
constexpr std::uint64_t kMaxFileBytes = 1ull << 30;

}  // namespace

bool keyLess(const Record& a, const Record& b)
{
    // The file's sort order: by volume index, then by inode within a volume.
    return a.volume != b.volume ? a.volume < b.volume : a.inode < b.inode;
}

Reader::~Reader()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool Reader::open(const std::string& path, std::uint32_t prefixLength)
{
    std::uint64_t size = 0;
    fd_ = platform::openOwnFile(path, size);
    // The smallest acceptable file holds a header and the 8-byte checksum; on failure fd_ stays
    // set and the destructor closes it.
    if (fd_ < 0 || size > kMaxFileBytes || size < sizeof(Header) + 8)
        return false;
    const std::uint64_t body = size - 8;
    XXH3_state_t state;
    XXH3_INITSTATE(&state);
    XXH3_64bits_reset(&state);
    std::vector<char> chunk(1 << 20);
    // The whole body is hashed in 1 MiB chunks before any header count is believed, so a damaged
    // count cannot make later reads allocate.
    for (std::uint64_t at = 0; at < body;) {
        const auto bytes = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), body - at));
        if (!platform::readExactly(fd_, at, chunk.data(), bytes))
            return false;
        XXH3_64bits_update(&state, chunk.data(), bytes);
        at += bytes;
    }
    std::uint64_t sum = 0;
    if (!platform::readExactly(fd_, body, &sum, 8) || XXH3_64bits_digest(&state) != sum)
        return false;
    const Header expected;
    if (!platform::readExactly(fd_, 0, &header, sizeof header) ||
        std::memcmp(header.magic, expected.magic, sizeof header.magic) != 0 ||
        header.byteOrder != expected.byteOrder || header.format != expected.format ||
        header.fingerprintKind != expected.fingerprintKind || header.prefixLength != prefixLength ||
        header.digestKind != expected.digestKind || header.recordSize != expected.recordSize ||
        header.volumes > body || header.contexts > body || header.records > body / sizeof(Record) ||
        header.proofs > body / 4)
        return false;
    std::uint64_t at = sizeof header;
    if (!readNames(header.volumes, body, at, volumes) || !readNames(header.contexts, body, at, contexts))
        return false;
    recordsAt_ = at;
    const std::uint64_t proofsAt = at + header.records * sizeof(Record);
    // The proof counts must fill exactly what follows the records: with body 1000 and proofsAt
    // 992, proofs must be 2.
    if (proofsAt > body || body - proofsAt != header.proofs * 4)
        return false;
    proofs.resize(static_cast<std::size_t>(header.proofs));
    return platform::readExactly(fd_, proofsAt, proofs.data(), proofs.size() * 4);
}

bool Reader::readNames(std::uint64_t count, std::uint64_t body, std::uint64_t& at, std::vector<std::string>& names)
{
    for (std::uint64_t n = 0; n < count; ++n) {
        std::uint32_t length = 0;
        // Checking at + 4 first keeps body - at - 4 from wrapping below zero.
        if (at + 4 > body || !platform::readExactly(fd_, at, &length, 4) || length > body - at - 4)
            return false;
        std::string name(length, '\0');
        if (!platform::readExactly(fd_, at + 4, name.data(), length))
            return false;
        names.push_back(std::move(name));
        at += 4 + length;
    }
    return true;
}

void Reader::rewind()
{
    // last_ needs no reset: the first record skips the order check.
    next_ = 0;
    buffered_ = 0;
    used_ = 0;
}

bool Reader::next(Record& record)
{
    if (used_ == buffered_) {
        const std::uint64_t left = header.records - next_;
        if (left == 0)
            return false;
        buffer_.resize(kChunk);
        // At most 4096 records are read at a time, 360,448 bytes.
        buffered_ = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, left));
        used_ = 0;
        if (!platform::readExactly(fd_, recordsAt_ + next_ * sizeof(Record), buffer_.data(),
                                   buffered_ * sizeof(Record))) {
            // Marks a fault so that the caller can tell it apart from the end of the records.
            failed_ = true;
            return false;
        }
        next_ += buffered_;
    }
    const Record& read = buffer_[used_];
    // This record's position in the file: records already buffered, minus this chunk, plus those
    // used from it.
    const bool first = next_ - buffered_ + used_ == 0;
    // The volume index is 0-based, while proof and context are 1-based with 0 for none, so those
    // may equal their table's size. Strict order also rejects a repeated key.
    if (read.volume >= volumes.size() || read.proof > proofs.size() || read.context > contexts.size() ||
        (!first && !keyLess(last_, read))) {
        failed_ = true;
        return false;
    }
    record = last_ = read;
    ++used_;
    return true;
}

void appendNames(std::string& data, const std::vector<std::string>& names)
{
    for (const std::string& name : names) {
        const auto length = static_cast<std::uint32_t>(name.size());
        // The length is written in host byte order, which the header's byteOrder field lets a
        // reader check.
        data.append(reinterpret_cast<const char*>(&length), 4);
        data += name;
    }
}

}  // namespace dw::cache_file
