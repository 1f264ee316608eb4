#include "engine/search/fingerprint_cache.h"

#include "platform/file_status.h"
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
#include <functional>
#include <limits>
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

using Record = FingerprintCache::Record;

bool keyLess(const Record& a, const Record& b)
{
    return a.volume != b.volume ? a.volume < b.volume : a.inode < b.inode;
}

// One cache file, read piece by piece: a search never holds the whole file
// nor a second copy of its records. open() checks the checksum and header;
// the records are then read in order, as often as needed.
class CacheFile {
public:
    ~CacheFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

    bool open(const std::string& path, std::uint32_t prefixLength)
    {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        struct stat st {};
        if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        const auto size = static_cast<std::uint64_t>(st.st_size);
        if (size > kMaxFileBytes || size < sizeof(Header) + 8)
            return false;
        const std::uint64_t body = size - 8;
        XXH3_state_t state;
        XXH3_INITSTATE(&state);
        XXH3_64bits_reset(&state);
        std::vector<char> chunk(1 << 20);
        for (std::uint64_t at = 0; at < body;) {
            const auto bytes = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), body - at));
            if (!platform::readExactly(fd_, at, chunk.data(), bytes))
                return false;
            XXH3_64bits_update(&state, chunk.data(), bytes);
            at += bytes;
        }
        if (!platform::readExactly(fd_, body, &sum, 8) || XXH3_64bits_digest(&state) != sum)
            return false;
        const Header expected;
        if (!platform::readExactly(fd_, 0, &header, sizeof header) ||
            std::memcmp(header.magic, expected.magic, sizeof header.magic) != 0 ||
            header.byteOrder != expected.byteOrder || header.format != expected.format ||
            header.fingerprintKind != expected.fingerprintKind || header.prefixLength != prefixLength ||
            header.digestKind != expected.digestKind || header.recordSize != expected.recordSize ||
            header.volumes > body || header.records > body / sizeof(Record) || header.proofs > body / 4)
            return false;
        std::uint64_t at = sizeof header;
        for (std::uint64_t v = 0; v < header.volumes; ++v) {
            std::uint32_t length = 0;
            if (!platform::readExactly(fd_, at, &length, 4) || length > body - at - 4)
                return false;
            std::string name(length, '\0');
            if (!platform::readExactly(fd_, at + 4, name.data(), length))
                return false;
            volumes.push_back(std::move(name));
            at += 4 + length;
        }
        recordsAt_ = at;
        const std::uint64_t proofsAt = at + header.records * sizeof(Record);
        if (proofsAt > body || body - proofsAt != header.proofs * 4)
            return false;
        proofs.resize(static_cast<std::size_t>(header.proofs));
        return platform::readExactly(fd_, proofsAt, proofs.data(), proofs.size() * 4);
    }

    // Back to the first record.
    void rewind()
    {
        next_ = 0;
        buffered_ = 0;
        used_ = 0;
    }
    // The next record in the file's order, checked against the one before
    // it and the file's volumes and proofs; false at the end or on a fault
    // (then failed() tells).
    bool next(Record& record)
    {
        if (used_ == buffered_) {
            const std::uint64_t left = header.records - next_;
            if (left == 0)
                return false;
            buffer_.resize(kChunk);
            buffered_ = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, left));
            used_ = 0;
            if (!platform::readExactly(fd_, recordsAt_ + next_ * sizeof(Record), buffer_.data(), buffered_ * sizeof(Record))) {
                failed_ = true;
                return false;
            }
            next_ += buffered_;
        }
        const Record& read = buffer_[used_];
        const bool first = next_ - buffered_ + used_ == 0;
        if (read.volume >= volumes.size() || read.proof > proofs.size() || (!first && !keyLess(last_, read))) {
            failed_ = true;
            return false;
        }
        record = last_ = read;
        ++used_;
        return true;
    }
    bool failed() const { return failed_; }

    Header header;
    std::vector<std::string> volumes;
    std::vector<std::uint32_t> proofs;
    std::uint64_t sum = 0;

private:
    static constexpr std::size_t kChunk = 4096;
    int fd_ = -1;
    std::uint64_t recordsAt_ = 0;
    std::uint64_t next_ = 0;  // records read into the buffer so far
    std::vector<Record> buffer_;
    std::size_t buffered_ = 0;
    std::size_t used_ = 0;
    Record last_;
    bool failed_ = false;
};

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
    CacheFile file;
    if (folder_.empty() || !file.open(filePath(), prefixLength_))
        return;
    std::vector<Known> known;
    std::vector<std::uint64_t> inodes;
    std::vector<std::pair<std::uint32_t, ContentDigest>> digests;
    std::vector<std::size_t> starts(file.volumes.size() + 1, 0);
    known.reserve(static_cast<std::size_t>(file.header.records));
    inodes.reserve(known.capacity());
    Record record;
    while (file.next(record)) {
        // Read while it could still change unseen: never valid, so never loaded.
        if (record.modifyNs >= record.takenNs - kRacyWindowNs || record.changeNs >= record.takenNs - kRacyWindowNs)
            continue;
        Known entry{record.size, record.modifyNs, record.changeNs, record.crc, record.proof,
                    record.kin, kUnconfirmed, 0};
        if (record.flags & kHasDigest)
            digests.emplace_back(static_cast<std::uint32_t>(known.size()), record.digest);
        ++starts[record.volume + 1];
        known.push_back(entry);
        inodes.push_back(record.inode);
    }
    if (file.failed())
        return;
    for (std::size_t v = 1; v < starts.size(); ++v)
        starts[v] += starts[v - 1];
    std::lock_guard lock(volumesMutex_);
    volumes_ = std::move(file.volumes);
    devices_.clear();
    lastDevice_.store(kNoLastDevice, std::memory_order_release);
    known_ = std::move(known);
    knownInodes_ = std::move(inodes);
    knownDigests_ = std::move(digests);
    volumeStarts_ = std::move(starts);
    loadedProofs_ = std::move(file.proofs);
}

std::uint32_t FingerprintCache::volumeIndex(std::uint64_t device) const
{
    // Nearly every file is on the file system met last: that one is found
    // without the lock (devices whose number fits 32 bits, which is all
    // that Linux makes), so that the reading threads do not queue here.
    const bool packable = device < kNoLastDevice >> 32;
    if (packable) {
        const std::uint64_t last = lastDevice_.load(std::memory_order_acquire);
        if (last >> 32 == device)
            return static_cast<std::uint32_t>(last);
    }
    std::lock_guard lock(volumesMutex_);
    std::uint32_t index = 0;
    if (auto known = devices_.find(device); known != devices_.end()) {
        index = known->second;
    } else {
        const std::string name = platform::volumeIdentity(device);
        auto named = std::find(volumes_.begin(), volumes_.end(), name);
        index = static_cast<std::uint32_t>(named - volumes_.begin());
        if (named == volumes_.end())
            volumes_.push_back(name);
        devices_.emplace(device, index);
    }
    if (packable)
        lastDevice_.store(device << 32 | index, std::memory_order_release);
    return index;
}

bool FingerprintCache::racy(const FileEntry& entry, std::int64_t takenNs) const
{
    return entry.modifyNs >= takenNs - kRacyWindowNs || entry.changeNs >= takenNs - kRacyWindowNs;
}

const FingerprintCache::Known* FingerprintCache::valid(const FileEntry& entry) const
{
    if (known_.empty())
        return nullptr;
    const std::uint32_t volume = volumeIndex(entry.device);
    if (volume + 1 >= volumeStarts_.size())
        return nullptr;  // a file system the loaded cache never saw
    const auto begin = knownInodes_.begin() + static_cast<std::ptrdiff_t>(volumeStarts_[volume]);
    const auto end = knownInodes_.begin() + static_cast<std::ptrdiff_t>(volumeStarts_[volume + 1]);
    const auto found = std::lower_bound(begin, end, entry.inode);
    if (found == end || *found != entry.inode)
        return nullptr;
    const Known* at = &known_[static_cast<std::size_t>(found - knownInodes_.begin())];
    // Its times were settled when it was read (checked at load); they must
    // also be settled now that they are this file's.
    if (at->size != entry.size || at->modifyNs != entry.modifyNs || at->changeNs != entry.changeNs)
        return nullptr;
    return at;
}

bool FingerprintCache::fingerprint(const FileEntry& entry, std::uint32_t& crc) const
{
    const Known* known = valid(entry);
    if (known)
        crc = known->crc;
    return known != nullptr;
}

bool FingerprintCache::digest(const FileEntry& entry, ContentDigest& digest) const
{
    const Known* known = valid(entry);
    const ContentDigest* stored = known ? knownDigest(*known) : nullptr;
    if (stored)
        digest = *stored;
    return stored != nullptr;
}

const ContentDigest* FingerprintCache::knownDigest(const Known& known) const
{
    const auto position = static_cast<std::uint32_t>(&known - known_.data());
    const auto at = std::lower_bound(knownDigests_.begin(), knownDigests_.end(), position,
                                     [](const auto& digest, std::uint32_t p) { return digest.first < p; });
    return at != knownDigests_.end() && at->first == position ? &at->second : nullptr;
}

bool FingerprintCache::earlierProof(const std::vector<const FileEntry*>& set,
                                    std::vector<std::vector<std::size_t>>& groups) const
{
    groups.clear();
    std::uint32_t proof = 0;
    std::map<std::uint32_t, std::vector<std::size_t>> byKin;
    for (std::size_t p = 0; p < set.size(); ++p) {
        const Known* record = valid(*set[p]);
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

namespace {

std::size_t slotOf(std::uint32_t volume, std::uint64_t inode, std::size_t slots)
{
    return static_cast<std::size_t>(((inode ^ (std::uint64_t{volume} << 48)) * 0x9E3779B97F4A7C15ull) >> 20) &
           (slots - 1);
}

}  // namespace

FingerprintCache::Fresh* FingerprintCache::fresh(const FileEntry& entry)
{
    if (freshSlots_.empty())
        return nullptr;
    const std::uint32_t volume = volumeIndex(entry.device);
    for (std::size_t slot = slotOf(volume, entry.inode, freshSlots_.size());; slot = (slot + 1) & (freshSlots_.size() - 1)) {
        const std::uint32_t at = freshSlots_[slot];
        if (at == 0)
            return nullptr;
        Fresh& record = fresh_[at - 1];
        if (record.inode == entry.inode && record.volume == volume)
            return &record;
    }
}

FingerprintCache::Known* FingerprintCache::confirmed(const FileEntry& entry)
{
    // known_ is this object's own: only the lookup is shared with valid().
    auto* known = const_cast<Known*>(valid(entry));
    return known && known->newProof != kUnconfirmed ? known : nullptr;
}

void FingerprintCache::indexFresh(std::size_t position)
{
    // Kept at most three quarters full; doubled (and filled again) when it would not be.
    if (fresh_.size() * 4 > freshSlots_.size() * 3) {
        const std::size_t slots = std::max<std::size_t>(1024, freshSlots_.size() * 2);
        freshSlots_ = {};  // freed before the larger one is made
        freshSlots_.assign(slots, 0);
        for (std::size_t i = 0; i < fresh_.size(); ++i)
            if (i != position)
                indexFresh(i);
    }
    const Fresh& record = fresh_[position];
    std::size_t slot = slotOf(record.volume, record.inode, freshSlots_.size());
    while (freshSlots_[slot] != 0)
        slot = (slot + 1) & (freshSlots_.size() - 1);
    freshSlots_[slot] = static_cast<std::uint32_t>(position + 1);
}

void FingerprintCache::recordFingerprint(const FileEntry& entry, std::uint32_t crc)
{
    if (folder_.empty() || entry.size == 0 || entry.isFolder() || racy(entry, nowNs_))
        return;
    Fresh record{};
    record.volume = volumeIndex(entry.device);
    record.inode = entry.inode;
    record.crc = crc;
    record.size = entry.size;
    record.modifyNs = entry.modifyNs;
    record.changeNs = entry.changeNs;
    // A digest still valid is kept; a proof only when made again this run.
    // Known and unchanged: marked, no second record made.
    auto* known = const_cast<Known*>(valid(entry));
    if (known && known->crc == crc && !fresh(entry)) {
        known->newProof = 0;
        known->newKin = 0;
        return;
    }
    if (known)
        known->newProof = kUnconfirmed;
    const ContentDigest* kept = known && known->crc == crc ? knownDigest(*known) : nullptr;
    if (kept)
        freshDigests_[{record.volume, record.inode}] = *kept;
    else
        freshDigests_.erase({record.volume, record.inode});
    if (Fresh* existing = fresh(entry)) {
        *existing = record;
        return;
    }
    fresh_.push_back(record);
    indexFresh(fresh_.size() - 1);
}

void FingerprintCache::recordDigest(const FileEntry& entry, const ContentDigest& digest)
{
    // A confirmed record without a digest becomes one of this run's.
    if (Known* known = confirmed(entry); known && !fresh(entry)) {
        Fresh record{entry.inode, known->size, known->modifyNs, known->changeNs, volumeIndex(entry.device),
                     known->crc, known->newProof, known->newKin};
        known->newProof = kUnconfirmed;
        fresh_.push_back(record);
        indexFresh(fresh_.size() - 1);
    }
    if (Fresh* record = fresh(entry); record && record->size == entry.size &&
                                      record->modifyNs == entry.modifyNs && record->changeNs == entry.changeNs) {
        freshDigests_[{record->volume, record->inode}] = digest;
    }
}

void FingerprintCache::recordProof(const std::vector<const FileEntry*>& set,
                                   const std::vector<std::vector<std::size_t>>& groups)
{
    // Each file's proof and kin fields, in this run's records or in a
    // confirmed loaded one.
    std::vector<std::pair<std::uint32_t*, std::uint32_t*>> records;
    for (const FileEntry* file : set) {
        if (Fresh* record = fresh(*file)) {
            if (record->size != file->size || record->modifyNs != file->modifyNs ||
                record->changeNs != file->changeNs)
                return;
            records.emplace_back(&record->proof, &record->kin);
        } else if (Known* known = confirmed(*file)) {
            records.emplace_back(&known->newProof, &known->newKin);
        } else {
            return;  // racy or unrecorded: the proof cannot be trusted later
        }
    }
    if (records.size() < 2)
        return;
    freshProofs_.push_back(static_cast<std::uint32_t>(records.size()));
    for (auto [proof, kin] : records) {
        *proof = static_cast<std::uint32_t>(freshProofs_.size());
        *kin = 0;
    }
    for (std::size_t g = 0; g < groups.size(); ++g)
        for (std::size_t position : groups[g])
            *records[position].second = static_cast<std::uint32_t>(g + 1);
}

void FingerprintCache::release()
{
    known_ = {};
    knownInodes_ = {};
    knownDigests_ = {};
    volumeStarts_ = {};
    freshSlots_ = {};
}

bool FingerprintCache::save()
{
    if (folder_.empty() || saved_)
        return false;
    saved_ = true;
    // Saving ends the cache's use: this run's records are sorted in place,
    // and the file is read again, record by record, to merge with them and
    // with the loaded records found unchanged; no table of all records is made.
    freshSlots_ = {};
    std::sort(fresh_.begin(), fresh_.end(), [](const Fresh& a, const Fresh& b) {
        return a.volume != b.volume ? a.volume < b.volume : a.inode < b.inode;
    });
    // The file as it is now: another search may have saved since this one
    // loaded. Its records keep their order under this run's volume numbers
    // only while its volumes are the first of this run's.
    CacheFile old;
    bool withOld = old.open(filePath(), prefixLength_);
    {
        std::lock_guard lock(volumesMutex_);
        withOld = withOld && old.volumes.size() <= volumes_.size() &&
                  std::equal(old.volumes.begin(), old.volumes.end(), volumes_.begin());
    }
    const auto offset = static_cast<std::uint32_t>(withOld ? old.proofs.size() : 0);
    // Calls `use` with every record of the merge in key order; where both
    // know a file, this run's record wins. False when the old file failed.
    auto merge = [&](auto&& use) {
        Record next;
        bool haveOld = false;
        // The loaded records in the same order, for those found unchanged.
        std::size_t knownAt = 0;
        std::size_t knownVolume = 0;
        auto volumeOf = [&](std::size_t at) {
            while (knownVolume + 1 < volumeStarts_.size() && volumeStarts_[knownVolume + 1] <= at)
                ++knownVolume;
            return knownVolume;
        };
        auto emitOld = [&](Record record) {
            while (knownAt < known_.size() &&
                   (volumeOf(knownAt) < record.volume ||
                    (volumeOf(knownAt) == record.volume && knownInodes_[knownAt] < record.inode)))
                ++knownAt;
            if (knownAt < known_.size() && volumeOf(knownAt) == record.volume) {
                const Known& known = known_[knownAt];
                if (knownInodes_[knownAt] == record.inode && known.newProof != kUnconfirmed && known.size == record.size &&
                    known.modifyNs == record.modifyNs && known.changeNs == record.changeNs &&
                    known.crc == record.crc) {
                    // Still when it was read: its times were settled then.
                    record.usedNs = nowNs_;
                    record.proof = known.newProof == 0 ? 0 : known.newProof + offset;
                    record.kin = known.newKin;
                }
            }
            use(record);
        };
        if (withOld) {
            old.rewind();
            haveOld = old.next(next);
        }
        for (const Fresh& fresh : fresh_) {
            Record record;
            record.inode = fresh.inode;
            record.volume = fresh.volume;
            record.crc = fresh.crc;
            record.size = fresh.size;
            record.modifyNs = fresh.modifyNs;
            record.changeNs = fresh.changeNs;
            record.takenNs = record.usedNs = nowNs_;
            if (auto digest = freshDigests_.find({fresh.volume, fresh.inode}); digest != freshDigests_.end()) {
                record.digest = digest->second;
                record.flags = kHasDigest;
            }
            record.proof = fresh.proof == 0 ? 0 : fresh.proof + offset;
            record.kin = fresh.kin;
            for (; haveOld && keyLess(next, record); haveOld = old.next(next))
                emitOld(next);
            if (haveOld && !keyLess(record, next))
                haveOld = old.next(next);  // the same file: replaced
            use(record);
        }
        for (; haveOld; haveOld = old.next(next))
            emitOld(next);
        return !old.failed();
    };

    // Past the record limit the newest are kept: those used after `oldest`,
    // and of those used just then the first ones up to the limit.
    std::size_t total = 0;
    if (!merge([&](const Record&) { ++total; }))
        return false;
    std::int64_t oldest = std::numeric_limits<std::int64_t>::min();
    std::size_t atOldest = total;
    if (total > maxRecords_) {
        std::vector<std::int64_t> used;
        used.reserve(total);
        if (!merge([&](const Record& record) { used.push_back(record.usedNs); }))
            return false;
        const auto nth = used.begin() + static_cast<std::ptrdiff_t>(maxRecords_ - 1);
        std::nth_element(used.begin(), nth, used.end(), std::greater<>());
        oldest = *nth;
        atOldest = maxRecords_ - static_cast<std::size_t>(std::count_if(
                                     used.begin(), used.end(), [&](std::int64_t t) { return t > oldest; }));
    }
    std::size_t kept = 0;
    std::size_t keptAtOldest = 0;
    auto keep = [&](const Record& record) {
        if (record.usedNs > oldest)
            return true;
        return record.usedNs == oldest && keptAtOldest++ < atOldest;
    };

    // A proof keeps its id only with all its files: one replaced, gone from
    // the cache or settled in another proof ends it.
    std::vector<std::uint32_t> expected = withOld ? old.proofs : std::vector<std::uint32_t>();
    expected.insert(expected.end(), freshProofs_.begin(), freshProofs_.end());
    std::vector<std::uint32_t> present(expected.size() + 1, 0);
    if (!merge([&](const Record& record) {
            if (keep(record)) {
                ++kept;
                ++present[record.proof];
            }
        }))
        return false;
    std::vector<std::uint32_t> renumbered(expected.size() + 1, 0);
    std::vector<std::uint32_t> proofs;
    for (std::size_t id = 1; id <= expected.size(); ++id) {
        if (present[id] >= 2 && present[id] == expected[id - 1]) {
            proofs.push_back(expected[id - 1]);
            renumbered[id] = static_cast<std::uint32_t>(proofs.size());
        }
    }

    std::string data;
    Header header;
    header.prefixLength = prefixLength_;
    {
        std::lock_guard lock(volumesMutex_);
        header.volumes = volumes_.size();
        header.records = kept;
        header.proofs = proofs.size();
        data.append(reinterpret_cast<const char*>(&header), sizeof header);
        for (const std::string& volume : volumes_) {
            const auto length = static_cast<std::uint32_t>(volume.size());
            data.append(reinterpret_cast<const char*>(&length), 4);
            data += volume;
        }
    }

    // The folder and its parent (~/.cache) may not exist yet.
    const std::string bare = folder_.substr(0, folder_.size() - 1);
    ::mkdir(bare.substr(0, bare.rfind('/')).c_str(), 0700);
    ::mkdir(bare.c_str(), 0700);
    std::string temporary = filePath() + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // Written in pieces, the checksum taken on the way.
    XXH3_state_t state;
    XXH3_INITSTATE(&state);
    XXH3_64bits_reset(&state);
    bool written = true;
    auto write = [&](const void* bytes, std::size_t size) {
        XXH3_64bits_update(&state, bytes, size);
        written = written && writeAll(fd, bytes, size);
    };
    write(data.data(), data.size());
    std::vector<Record> chunk;
    chunk.reserve(4096);
    keptAtOldest = 0;
    std::size_t count = 0;
    const bool merged = merge([&](const Record& record) {
        if (!keep(record))
            return;
        Record out = record;
        out.proof = renumbered[record.proof];
        out.kin = out.proof == 0 ? 0 : out.kin;
        chunk.push_back(out);
        ++count;
        if (chunk.size() == chunk.capacity()) {
            write(chunk.data(), chunk.size() * sizeof(Record));
            chunk.clear();
        }
    });
    write(chunk.data(), chunk.size() * sizeof(Record));
    write(proofs.data(), proofs.size() * 4);
    const std::uint64_t sum = XXH3_64bits_digest(&state);
    written = written && merged && count == kept && writeAll(fd, &sum, 8);
    std::deque<Fresh>().swap(fresh_);
    freshDigests_ = {};
    release();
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
