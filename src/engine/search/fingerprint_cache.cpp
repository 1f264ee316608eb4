#include "engine/search/fingerprint_cache.h"

#include "engine/search/fingerprint_cache_file.h"
#include "platform/mount_identity.h"
#include "platform/own_files.h"
#include "platform/safe_path.h"
#include "platform/volume_identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>

namespace dw {

namespace {

using Record = FingerprintCache::Record;
using cache_file::keyLess;
using platform::writeAll;

// The boot a context string was made in: its first word.
bool ofBoot(const std::string& context, const std::string& bootId)
{
    return !bootId.empty() && context.size() > bootId.size() && context.compare(0, bootId.size(), bootId) == 0 &&
           context[bootId.size()] == ' ';
}

}  // namespace

FingerprintCache::FingerprintCache(std::string folder, std::uint32_t prefixLength, std::int64_t nowNs,
                                   std::size_t maxRecords)
    : folder_(std::move(folder)), prefixLength_(prefixLength), nowNs_(nowNs), maxRecords_(maxRecords),
      bootId_(platform::bootId())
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
    cache_file::Reader file;
    if (folder_.empty() || !file.open(filePath(), prefixLength_))
        return;
    std::vector<Known> known;
    std::vector<std::uint64_t> inodes;
    std::vector<std::pair<std::uint32_t, ContentDigest>> digests;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> contexts;
    std::vector<std::size_t> starts(file.volumes.size() + 1, 0);
    known.reserve(static_cast<std::size_t>(file.header.records));
    inodes.reserve(known.capacity());
    Record record;
    while (file.next(record)) {
        // Read while it could still change unseen: never valid, so never loaded.
        if (record.modifyNs >= record.takenNs - kRacyWindowNs || record.changeNs >= record.takenNs - kRacyWindowNs)
            continue;
        // A proof of another boot, or of none, is never carried.
        if (record.context == 0 || !ofBoot(file.contexts[record.context - 1], bootId_))
            record.proof = record.kin = 0;
        Known entry{record.size, record.modifyNs, record.changeNs, record.crc, record.proof,
                    record.kin, kUnconfirmed, 0};
        if (record.proof != 0)
            contexts.emplace_back(static_cast<std::uint32_t>(known.size()), record.context);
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
    contexts_ = std::move(file.contexts);
    knownContexts_ = std::move(contexts);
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

void FingerprintCache::release()
{
    known_ = {};
    knownInodes_ = {};
    knownDigests_ = {};
    knownContexts_ = {};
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
    cache_file::Reader old;
    bool withOld = old.open(filePath(), prefixLength_);
    {
        std::lock_guard lock(volumesMutex_);
        withOld = withOld && old.volumes.size() <= volumes_.size() &&
                  std::equal(old.volumes.begin(), old.volumes.end(), volumes_.begin());
    }
    const auto offset = static_cast<std::uint32_t>(withOld ? old.proofs.size() : 0);
    // Contexts are known by their text: the old file's are found among ours.
    // Only this boot's are written; a proof without one ends.
    std::vector<std::uint32_t> oldContexts(old.contexts.size() + 1, 0);
    for (std::size_t c = 0; withOld && c < old.contexts.size(); ++c)
        if (ofBoot(old.contexts[c], bootId_))
            oldContexts[c + 1] = contextIndex(old.contexts[c]);
    std::vector<std::string> contextsOut;
    std::vector<std::uint32_t> contextOut(contexts_.size() + 1, 0);
    for (std::size_t c = 0; c < contexts_.size(); ++c) {
        if (ofBoot(contexts_[c], bootId_)) {
            contextsOut.push_back(contexts_[c]);
            contextOut[c + 1] = static_cast<std::uint32_t>(contextsOut.size());
        }
    }
    auto contextOfProof = [&](std::uint32_t volume, std::uint64_t inode) -> std::uint32_t {
        const auto found = proofContexts_.find({volume, inode});
        return found == proofContexts_.end() ? 0 : found->second;
    };
    // `record.context` from an index into contexts_ to one into contextsOut.
    auto placeContext = [&](Record& record) {
        record.context = record.proof == 0 ? 0 : contextOut[record.context];
        if (record.context == 0)
            record.proof = record.kin = 0;
    };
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
            record.context = oldContexts[record.context];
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
                    record.context = contextOfProof(record.volume, record.inode);
                }
            }
            placeContext(record);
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
            record.context = contextOfProof(fresh.volume, fresh.inode);
            placeContext(record);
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
    cache_file::Header header;
    header.prefixLength = prefixLength_;
    {
        std::lock_guard lock(volumesMutex_);
        header.volumes = volumes_.size();
        header.contexts = contextsOut.size();
        header.records = kept;
        header.proofs = proofs.size();
        data.append(reinterpret_cast<const char*>(&header), sizeof header);
        cache_file::appendNames(data, volumes_);
        cache_file::appendNames(data, contextsOut);
    }

    // Only into a folder of our own (made when missing, see the contract):
    // another account's folder, and the file it holds, are left as they are.
    const int folderFd = platform::openOwnFolder(folder_);
    if (folderFd < 0)
        return false;
    const std::string name = filePath().substr(folder_.size());
    std::string temporary;
    const int fd = platform::createUniqueFile(folderFd, name, temporary);
    if (fd < 0) {
        ::close(folderFd);
        return false;
    }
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
        out.context = out.proof == 0 ? 0 : out.context;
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
    proofContexts_ = {};
    release();
    const bool closed = ::close(fd) == 0;
    const bool placed = written && closed && ::renameat(folderFd, temporary.c_str(), folderFd, name.c_str()) == 0;
    if (!placed)
        ::unlinkat(folderFd, temporary.c_str(), 0);
    ::close(folderFd);
    return placed;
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
