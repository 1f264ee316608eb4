#pragma once

#include "engine/search/file_entry.h"
#include "engine/search/fingerprint.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace dw {

// What earlier searches learnt about files, kept between runs so that a
// repeat search reads little: per file the prefix fingerprint, where the
// proof computed one the digest of the whole file, and, per candidate set
// the byte proof settled, which of its files were byte-identical and that
// the rest differed. A file is known by its
// file system (UUID, else device number) and inode; what is known about it
// holds only while its size, modification and change time are those it had
// and those times were clearly older than the moment it was read (a file
// still being written then may change without moving its times). A hash
// never makes a group: it only rules files out, and a proof carries over
// only when every file it settled is here and unchanged, in the boot and
// mount it was made in, on a file system whose times this machine stamps
// (proof_context.h), and the ends of its files still agree. Only a file of
// the running account's own, which no one else may write, is read; it is
// written only into a folder of that account's (see save()). Reads through
// one thread and records through another may overlap; records, proofs and
// the save come from one thread at a time.
class FingerprintCache {
public:
    // Known about one file (its layout is the file format's record).
    struct Record {
        std::uint64_t inode = 0;
        std::uint32_t volume = 0;  // index into the cache's volume names
        std::uint32_t crc = 0;     // the prefix fingerprint
        std::uint64_t size = 0;
        std::int64_t modifyNs = 0;
        std::int64_t changeNs = 0;
        std::int64_t takenNs = 0;  // when the file was read: its times must be clearly older
        std::int64_t usedNs = 0;   // the last search that found it unchanged: pruning order
        ContentDigest digest;
        std::uint32_t proof = 0;   // the proved candidate set it belongs to; 0 when none
        std::uint32_t flags = 0;   // kHasDigest
        std::uint32_t kin = 0;     // its group within that set; 0: it differed from all
        std::uint32_t context = 0; // 1 + the proof's context among the file's; 0 when none
    };
    static constexpr std::uint32_t kHasDigest = 1;
    // Times this close to the moment of reading (or later) may still move
    // without showing: coarse clocks and file systems with 2-second times.
    static constexpr std::int64_t kRacyWindowNs = 3'000'000'000;
    static constexpr std::size_t kDefaultMaxRecords = 1'000'000;

    // The cache of fingerprints of `prefixLength` bytes kept in `folder`
    // (created when saved). `nowNs`: the wall-clock time the search began,
    // before it read anything; files whose times are within kRacyWindowNs
    // of it are not recorded. Only the boot id is read before load().
    FingerprintCache(std::string folder, std::uint32_t prefixLength, std::int64_t nowNs,
                     std::size_t maxRecords = kDefaultMaxRecords);

    // Reads the cache file. A missing, damaged, foreign or other-version
    // file, and one another account owns or others may write, leaves the
    // cache empty: it is rebuilt, never reported.
    void load();
    // Writes what is known, newest first up to the record limit, to a
    // temporary file renamed over the old one, merging this run's records
    // with the file as it is then (another search may have saved since); false when it could not
    // (the old file then stays as it was). Writes only into a folder that is
    // the running account's and private, made when missing inside a folder
    // of its own or of root: root run with another account's environment
    // (sudo -E) neither reads nor replaces that account's cache, and keeps
    // none. Ends the cache's use: it holds nothing afterwards.
    bool save();

    // The cached prefix fingerprint of `entry` when it is still valid.
    // Safe from any thread while no record call runs on another.
    bool fingerprint(const FileEntry& entry, std::uint32_t& crc) const;
    // The cached digest of the whole of `entry` when it is still valid.
    bool digest(const FileEntry& entry, ContentDigest& digest) const;

    // For a candidate set (files of one size and fingerprint, one path per
    // inode): when it is exactly a set an earlier byte proof settled, every
    // file is unchanged, in the proof's boot and mount, and the first and
    // last 4 KiB of each group's files still agree, true and the groups of
    // that proof as ascending positions in `set`, in the order of their
    // first file. False when anything is unsure: then the set must be
    // proved again. A write through a shared mapping between those ends is
    // not seen: an action compares the bytes before it relies on a group.
    bool earlierProof(const std::vector<const FileEntry*>& set,
                      std::vector<std::vector<std::size_t>>& groups) const;

    // Records what this search read; files whose times are within the racy
    // window, or that are not regular files of some size, are left out.
    void recordFingerprint(const FileEntry& entry, std::uint32_t crc);
    void recordDigest(const FileEntry& entry, const ContentDigest& digest);
    // Records that the byte proof settled `set` (all fingerprinted above,
    // none unreadable): the files of each of `groups` (positions in `set`)
    // are byte-identical, every other pair differs. Not recorded where a
    // proof may not be carried (proof_context.h).
    void recordProof(const std::vector<const FileEntry*>& set,
                     const std::vector<std::vector<std::size_t>>& groups);

    std::size_t loadedRecords() const { return known_.size(); }
    // The cache file's path.
    std::string filePath() const;

private:
    // A loaded record as lookups need it: the volume is where it sits in
    // the table, the times of reading are checked at load, and its inode
    // and digest (which few records have) sit apart. Packed: loaded by the
    // million.
#pragma pack(push, 4)
    struct Known {
        std::uint64_t size;
        std::int64_t modifyNs;
        std::int64_t changeNs;
        std::uint32_t crc;
        std::uint32_t proof;
        std::uint32_t kin;
        // Found unchanged this run (its fingerprint again, then its proof
        // made again: 0 when none, then the set it kin), or kUnconfirmed.
        std::uint32_t newProof;
        std::uint32_t newKin;
    };
#pragma pack(pop)
    static_assert(sizeof(Known) == 44);
    static constexpr std::uint32_t kUnconfirmed = 0xFFFFFFFF;
    // A record made this run; it was read at nowNs_.
    struct Fresh {
        std::uint64_t inode;
        std::uint64_t size;
        std::int64_t modifyNs;
        std::int64_t changeNs;
        std::uint32_t volume;
        std::uint32_t crc;
        std::uint32_t proof;
        std::uint32_t kin;
    };
    static_assert(sizeof(Fresh) == 48);
    // The digest of a loaded record, when it has one.
    const ContentDigest* knownDigest(const Known& known) const;

    // The index of the device's file system among the volume names, which
    // grow by the file systems met for the first time.
    std::uint32_t volumeIndex(std::uint64_t device) const;
    // The loaded record of `entry` while it is valid; null otherwise.
    const Known* valid(const FileEntry& entry) const;
    bool racy(const FileEntry& entry, std::int64_t takenNs) const;
    Fresh* fresh(const FileEntry& entry);
    // The loaded record of `entry` this run found unchanged; null otherwise.
    Known* confirmed(const FileEntry& entry);
    void indexFresh(std::size_t position);
    void release();
    // 1 + the position of `context` among contexts_, which grow by it.
    std::uint32_t contextIndex(const std::string& context);
    // The context of a loaded record's proof; null when it has none.
    const std::string* knownContext(const Known& known) const;

    std::string folder_;
    std::uint32_t prefixLength_;
    std::int64_t nowNs_;
    std::size_t maxRecords_;

    // Volume names, and the device numbers resolved to them this run.
    mutable std::mutex volumesMutex_;
    mutable std::vector<std::string> volumes_;
    mutable std::unordered_map<std::uint64_t, std::uint32_t> devices_;
    // The device looked up last and its index, as device << 32 | index.
    static constexpr std::uint64_t kNoLastDevice = ~std::uint64_t{0};
    mutable std::atomic<std::uint64_t> lastDevice_{kNoLastDevice};
    std::vector<Known> known_;                  // sorted by (volume, inode)
    // The inode of each of known_, apart: a lookup searches eight bytes a
    // record, which keeps a million records' search mostly in the caches.
    std::vector<std::uint64_t> knownInodes_;
    // By the position of their record in known_, ascending.
    std::vector<std::pair<std::uint32_t, ContentDigest>> knownDigests_;
    std::vector<std::size_t> volumeStarts_;     // by volume index, one more at the end
    std::vector<std::uint32_t> loadedProofs_;   // files of each loaded proof, by id - 1
    // This boot's id, and the contexts proofs were made in ("boot mount").
    std::string bootId_;
    std::vector<std::string> contexts_;
    // The context of each loaded proof of this boot, by record position, ascending.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> knownContexts_;
    // The context of each file of a proof made or found again this run.
    std::map<std::pair<std::uint32_t, std::uint64_t>, std::uint32_t> proofContexts_;
    // Read this run (those merely confirmed stay in known_). A deque grows
    // without a moment of holding both the old and the new array.
    std::deque<Fresh> fresh_;
    // By volume and inode: this run's records are reordered when saved.
    std::map<std::pair<std::uint32_t, std::uint64_t>, ContentDigest> freshDigests_;
    std::vector<std::uint32_t> freshSlots_;     // open addressing: 1 + position in fresh_, 0 free
    std::vector<std::uint32_t> freshProofs_;    // files of each proof made this run
    bool saved_ = false;
};

// $XDG_CACHE_HOME/diskwright/, or ~/.cache/diskwright/; "" when neither is set.
std::string defaultCacheFolder();

}  // namespace dw
