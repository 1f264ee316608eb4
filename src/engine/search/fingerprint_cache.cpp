#include "engine/search/fingerprint_cache.h"

#include "platform/volume_identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <type_traits>

namespace dw {

namespace {

static_assert(std::is_trivially_copyable_v<FingerprintCache::Record>);
static_assert(sizeof(FingerprintCache::Record) == 88, "the record is the file format");

// The file: a header, the volume names (32-bit length and bytes), the
// records sorted by volume and inode, each proof's file count, and an
// XXH3-64 of all that. Anything else (another byte order, format, record
// size, fingerprint kind or length) is someone else's file.
struct Header {
    char magic[8] = {'D', 'W', 'F', 'P', 'C', 'A', 'C', 'H'};
    std::uint32_t byteOrder = 0x01020304;
    std::uint32_t format = 1;
    std::uint32_t fingerprintKind = 1;  // CRC-32 of the file's beginning
    std::uint32_t prefixLength = 0;
    std::uint32_t digestKind = 1;       // XXH3-128 of the whole file
    std::uint32_t recordSize = sizeof(FingerprintCache::Record);
    std::uint64_t volumes = 0;
    std::uint64_t records = 0;
    std::uint64_t proofs = 0;
};
static_assert(std::is_trivially_copyable_v<Header>);

// No cache file is trusted to be larger than this before it is even read.
constexpr std::uint64_t kMaxFileBytes = 1ull << 30;

bool keyLess(const FingerprintCache::Record& a, const FingerprintCache::Record& b)
{
    return a.volume != b.volume ? a.volume < b.volume : a.inode < b.inode;
}

// Reads `bytes` from `data` at `at`, moving on; false past the end.
bool take(const std::string& data, std::size_t& at, void* out, std::size_t bytes)
{
    if (bytes > data.size() - at)
        return false;
    if (bytes == 0)
        return true;
    std::memcpy(out, data.data() + at, bytes);
    at += bytes;
    return true;
}

bool readWhole(const std::string& path, std::string& data)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              static_cast<std::uint64_t>(st.st_size) <= kMaxFileBytes;
    if (ok) {
        data.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        while (ok && done < data.size()) {
            const ssize_t got = ::read(fd, data.data() + done, data.size() - done);
            ok = got > 0 || (got < 0 && errno == EINTR);
            if (got > 0)
                done += static_cast<std::size_t>(got);
        }
    }
    ::close(fd);
    return ok;
}

bool writeAll(int fd, const void* bytes, std::size_t size)
{
    const char* data = static_cast<const char*>(bytes);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::write(fd, data + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace

FingerprintCache::FingerprintCache(std::string folder, std::uint32_t prefixLength, std::int64_t nowNs,
                                   std::size_t maxRecords)
    : folder_(std::move(folder)), prefixLength_(prefixLength), nowNs_(nowNs), maxRecords_(maxRecords)
{
    if (!folder_.empty() && folder_.back() != '/')
        folder_.push_back('/');
}

std::string FingerprintCache::filePath() const
{
    return folder_ + "fingerprints-crc32-" + std::to_string(prefixLength_) + ".cache";
}

void FingerprintCache::load()
{
    std::string data;
    if (folder_.empty() || !readWhole(filePath(), data) || data.size() < sizeof(Header) + 8)
        return;
    std::uint64_t sum = 0;
    std::memcpy(&sum, data.data() + data.size() - 8, 8);
    data.resize(data.size() - 8);
    if (XXH3_64bits(data.data(), data.size()) != sum)
        return;
    Header header;
    const Header expected;
    std::size_t at = 0;
    take(data, at, &header, sizeof header);
    if (std::memcmp(header.magic, expected.magic, sizeof header.magic) != 0 ||
        header.byteOrder != expected.byteOrder || header.format != expected.format ||
        header.fingerprintKind != expected.fingerprintKind || header.prefixLength != prefixLength_ ||
        header.digestKind != expected.digestKind || header.recordSize != expected.recordSize ||
        header.volumes > data.size() || header.records > data.size() / sizeof(Record) ||
        header.proofs > data.size() / 4)
        return;
    std::vector<std::string> volumes;
    for (std::uint64_t v = 0; v < header.volumes; ++v) {
        std::uint32_t length = 0;
        if (!take(data, at, &length, 4) || length > data.size() - at)
            return;
        volumes.emplace_back(data.data() + at, length);
        at += length;
    }
    std::vector<Record> records(static_cast<std::size_t>(header.records));
    std::vector<std::uint32_t> proofs(static_cast<std::size_t>(header.proofs));
    if (!take(data, at, records.data(), records.size() * sizeof(Record)) ||
        !take(data, at, proofs.data(), proofs.size() * 4) || at != data.size())
        return;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i].volume >= volumes.size() || records[i].proof > proofs.size() ||
            (i > 0 && !keyLess(records[i - 1], records[i])))
            return;
    }
    std::lock_guard lock(volumesMutex_);
    volumes_ = std::move(volumes);
    devices_.clear();
    loaded_ = std::move(records);
    loadedProofs_ = std::move(proofs);
    loadedInodes_.clear();
    volumeStarts_.assign(volumes_.size() + 1, loaded_.size());
    for (std::size_t i = loaded_.size(); i-- > 0;)
        volumeStarts_[loaded_[i].volume] = i;
    for (std::size_t v = volumes_.size(); v-- > 0;)
        volumeStarts_[v] = std::min(volumeStarts_[v], volumeStarts_[v + 1]);
    for (const Record& record : loaded_)
        loadedInodes_.push_back(record.inode);
}

std::uint32_t FingerprintCache::volumeIndex(std::uint64_t device) const
{
    std::lock_guard lock(volumesMutex_);
    auto known = devices_.find(device);
    if (known != devices_.end())
        return known->second;
    const std::string name = platform::volumeIdentity(device);
    auto named = std::find(volumes_.begin(), volumes_.end(), name);
    const auto index = static_cast<std::uint32_t>(named - volumes_.begin());
    if (named == volumes_.end())
        volumes_.push_back(name);
    devices_.emplace(device, index);
    return index;
}

bool FingerprintCache::racy(const FileEntry& entry, std::int64_t takenNs) const
{
    return entry.modifyNs >= takenNs - kRacyWindowNs || entry.changeNs >= takenNs - kRacyWindowNs;
}

const FingerprintCache::Record* FingerprintCache::valid(const FileEntry& entry) const
{
    if (loaded_.empty())
        return nullptr;
    const std::uint32_t volume = volumeIndex(entry.device);
    if (volume + 1 >= volumeStarts_.size())
        return nullptr;  // a file system the loaded cache never saw
    const auto begin = loadedInodes_.begin() + static_cast<std::ptrdiff_t>(volumeStarts_[volume]);
    const auto end = loadedInodes_.begin() + static_cast<std::ptrdiff_t>(volumeStarts_[volume + 1]);
    const auto at = std::lower_bound(begin, end, entry.inode);
    if (at == end || *at != entry.inode)
        return nullptr;
    const Record* found = &loaded_[static_cast<std::size_t>(at - loadedInodes_.begin())];
    if (found->size != entry.size || found->modifyNs != entry.modifyNs ||
        found->changeNs != entry.changeNs || racy(entry, found->takenNs))
        return nullptr;
    return found;
}

bool FingerprintCache::fingerprint(const FileEntry& entry, std::uint32_t& crc) const
{
    const Record* record = valid(entry);
    if (record)
        crc = record->crc;
    return record != nullptr;
}

bool FingerprintCache::digest(const FileEntry& entry, ContentDigest& digest) const
{
    const Record* record = valid(entry);
    if (!record || (record->flags & kHasDigest) == 0)
        return false;
    digest = record->digest;
    return true;
}

bool FingerprintCache::earlierProof(const std::vector<const FileEntry*>& set,
                                    std::vector<std::vector<std::size_t>>& groups) const
{
    groups.clear();
    std::uint32_t proof = 0;
    std::map<std::uint32_t, std::vector<std::size_t>> byKin;
    for (std::size_t p = 0; p < set.size(); ++p) {
        const Record* record = valid(*set[p]);
        if (!record || record->proof == 0 || (proof != 0 && record->proof != proof))
            return false;
        proof = record->proof;
        if (record->kin != 0)
            byKin[record->kin].push_back(p);
    }
    // The whole set the proof settled, no file more or less.
    if (proof == 0 || set.size() != loadedProofs_[proof - 1])
        return false;
    for (auto& [kin, positions] : byKin) {
        if (positions.size() < 2)
            return false;
        groups.push_back(std::move(positions));
    }
    std::sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.front() < b.front(); });
    return true;
}

FingerprintCache::Record* FingerprintCache::fresh(const FileEntry& entry)
{
    const Key key{volumeIndex(entry.device), entry.inode};
    auto found = freshIndex_.find(key);
    return found == freshIndex_.end() ? nullptr : &fresh_[found->second];
}

void FingerprintCache::recordFingerprint(const FileEntry& entry, std::uint32_t crc)
{
    if (folder_.empty() || entry.size == 0 || entry.isFolder() || racy(entry, nowNs_))
        return;
    Record record;
    record.volume = volumeIndex(entry.device);
    record.inode = entry.inode;
    record.crc = crc;
    record.size = entry.size;
    record.modifyNs = entry.modifyNs;
    record.changeNs = entry.changeNs;
    record.takenNs = nowNs_;
    record.usedNs = nowNs_;
    // A digest still valid is kept; a proof only when made again this run.
    if (const Record* known = valid(entry); known && known->crc == crc && (known->flags & kHasDigest)) {
        record.digest = known->digest;
        record.flags = kHasDigest;
    }
    if (Record* existing = fresh(entry)) {
        *existing = record;
        return;
    }
    freshIndex_.emplace(Key{record.volume, record.inode}, fresh_.size());
    fresh_.push_back(record);
}

void FingerprintCache::recordDigest(const FileEntry& entry, const ContentDigest& digest)
{
    if (Record* record = fresh(entry); record && record->size == entry.size &&
                                       record->modifyNs == entry.modifyNs && record->changeNs == entry.changeNs) {
        record->digest = digest;
        record->flags |= kHasDigest;
    }
}

void FingerprintCache::recordProof(const std::vector<const FileEntry*>& set,
                                   const std::vector<std::vector<std::size_t>>& groups)
{
    std::vector<Record*> records;
    for (const FileEntry* file : set) {
        Record* record = fresh(*file);
        if (!record || record->size != file->size || record->modifyNs != file->modifyNs ||
            record->changeNs != file->changeNs)
            return;  // racy or unrecorded: the proof cannot be trusted later
        records.push_back(record);
    }
    if (records.size() < 2)
        return;
    freshProofs_.push_back(static_cast<std::uint32_t>(records.size()));
    for (Record* record : records) {
        record->proof = static_cast<std::uint32_t>(freshProofs_.size());
        record->kin = 0;
    }
    for (std::size_t g = 0; g < groups.size(); ++g)
        for (std::size_t position : groups[g])
            records[position]->kin = static_cast<std::uint32_t>(g + 1);
}

std::vector<FingerprintCache::Record> FingerprintCache::merged()
{
    // Saving ends the cache's use: this run's records are sorted in place
    // and both lists let go as soon as they are merged.
    freshIndex_ = {};
    std::vector<Record> recent = std::move(fresh_);
    fresh_.clear();
    const auto offset = static_cast<std::uint32_t>(loadedProofs_.size());
    for (Record& record : recent)
        record.proof = record.proof == 0 ? 0 : record.proof + offset;
    std::sort(recent.begin(), recent.end(), keyLess);
    std::vector<Record> all;
    all.reserve(loaded_.size() + recent.size());
    // Where both know a file, this run's record wins.
    std::set_union(recent.begin(), recent.end(), loaded_.begin(), loaded_.end(), std::back_inserter(all),
                   keyLess);
    recent = {};
    loaded_ = {};
    loadedInodes_ = {};
    volumeStarts_.clear();
    if (all.size() > maxRecords_) {
        std::nth_element(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(maxRecords_), all.end(),
                         [](const Record& a, const Record& b) { return a.usedNs > b.usedNs; });
        all.resize(maxRecords_);
        std::sort(all.begin(), all.end(), keyLess);
    }
    return all;
}

bool FingerprintCache::save()
{
    if (folder_.empty() || saved_)
        return false;
    saved_ = true;
    std::vector<Record> records = merged();
    // A proof keeps its id only with all its files: one replaced, gone from
    // the cache or settled in another proof ends it.
    std::vector<std::uint32_t> expected = loadedProofs_;
    expected.insert(expected.end(), freshProofs_.begin(), freshProofs_.end());
    std::vector<std::uint32_t> present(expected.size() + 1, 0);
    for (const Record& record : records)
        ++present[record.proof];
    std::vector<std::uint32_t> renumbered(expected.size() + 1, 0);
    std::vector<std::uint32_t> proofs;
    for (std::size_t id = 1; id <= expected.size(); ++id) {
        if (present[id] >= 2 && present[id] == expected[id - 1]) {
            proofs.push_back(expected[id - 1]);
            renumbered[id] = static_cast<std::uint32_t>(proofs.size());
        }
    }
    for (Record& record : records) {
        record.proof = renumbered[record.proof];
        record.kin = record.proof == 0 ? 0 : record.kin;
    }

    // Written piece by piece, the checksum taken on the way: no second copy
    // of the records is made.
    std::string data;
    Header header;
    header.prefixLength = prefixLength_;
    {
        std::lock_guard lock(volumesMutex_);
        header.volumes = volumes_.size();
        header.records = records.size();
        header.proofs = proofs.size();
        data.append(reinterpret_cast<const char*>(&header), sizeof header);
        for (const std::string& volume : volumes_) {
            const auto length = static_cast<std::uint32_t>(volume.size());
            data.append(reinterpret_cast<const char*>(&length), 4);
            data += volume;
        }
    }
    XXH3_state_t state;
    XXH3_INITSTATE(&state);
    XXH3_64bits_reset(&state);
    XXH3_64bits_update(&state, data.data(), data.size());
    XXH3_64bits_update(&state, records.data(), records.size() * sizeof(Record));
    XXH3_64bits_update(&state, proofs.data(), proofs.size() * 4);
    const std::uint64_t sum = XXH3_64bits_digest(&state);

    // The folder and its parent (~/.cache) may not exist yet.
    const std::string bare = folder_.substr(0, folder_.size() - 1);
    ::mkdir(bare.substr(0, bare.rfind('/')).c_str(), 0700);
    ::mkdir(bare.c_str(), 0700);
    std::string temporary = filePath() + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = writeAll(fd, data.data(), data.size()) &&
                         writeAll(fd, records.data(), records.size() * sizeof(Record)) &&
                         writeAll(fd, proofs.data(), proofs.size() * 4) && writeAll(fd, &sum, 8);
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporary.c_str(), filePath().c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

std::string defaultCacheFolder()
{
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && cache[0] == '/')
        return std::string(cache) + "/diskwright/";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.cache/diskwright/";
    return {};
}

}  // namespace dw
