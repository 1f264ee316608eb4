#include "engine/results/result_set.h"
#include "engine/search/finders.h"
#include "engine/search/fingerprint_cache.h"
#include "engine/search/fingerprint_cache_fixture.h"
#include "engine/search/folder_walker.h"
#include "engine/search/search_driver.h"
#include "platform/volume_identity.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>

using namespace dw;
using dwtest::TempTree;

namespace {

// Rewrites the file in place with `content` and puts its old modification
// time back: only the change time tells.
void rewriteKeepingTime(const std::string& path, const std::string& content)
{
    const struct stat before = statOf(path);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Three groups: two of one size whose beginnings agree, and a large one
// that the proof splits by digest; plus files that differ late.
void buildTree(TempTree& tree)
{
    const std::string base = dwtest::makeBytes(20000, 1);
    for (const char* name : {"a/1", "b/2", "c/3"})
        tree.write(name, base);
    for (const char* name : {"a/late1", "b/late2"})
        tree.write(name, withByteChanged(base, 19000));
    tree.write("a/unique", withByteChanged(base, 5));
    const std::string many = dwtest::makeBytes(3000, 7);
    for (int i = 0; i < 18; ++i)
        tree.write("m/" + std::to_string(i), many);
    tree.write("m/odd", withByteChanged(many, 2999));
}

TEST(FingerprintCache, RepeatSearchFindsTheSameGroupsFromEarlierProofsWithoutReading)
{
    TempTree tree;
    CacheHome cacheHome;
    buildTree(tree);
    const SearchRun plain = search(tree, "");
    ASSERT_EQ(plain.groups.size(), 3u);

    const SearchRun first = search(tree, cacheHome.root());
    EXPECT_EQ(first.groups, plain.groups);
    EXPECT_EQ(first.result.earlierProofGroups, 0u);
    EXPECT_EQ(first.result.cachedFingerprints, 0u);
    EXPECT_TRUE(std::none_of(first.earlierRows.begin(), first.earlierRows.end(), [](bool b) { return b; }));

    const SearchRun second = search(tree, cacheHome.root());
    EXPECT_EQ(second.groups, plain.groups);
    EXPECT_EQ(second.result.earlierProofGroups, 3u);
    // Every candidate: 3 + 2 late + 1 unique of one size, 19 of the other.
    EXPECT_EQ(second.result.cachedFingerprints, 25u);
    // Rows an earlier proof stands for are proved by bytes before any action.
    EXPECT_TRUE(std::all_of(second.earlierRows.begin(), second.earlierRows.end(), [](bool b) { return b; }));

    // The carried groups are recorded again: a third search carries them too.
    EXPECT_EQ(search(tree, cacheHome.root()).result.earlierProofGroups, 3u);
}

TEST(FingerprintCache, AChangedFileIsNeitherRuledOutByItsFingerprintNorKeptInItsGroup)
{
    TempTree tree;
    CacheHome cacheHome;
    const std::string base = dwtest::makeBytes(20000, 3);
    const std::string other = withByteChanged(base, 10);
    for (const char* name : {"g1", "g2", "g3"})
        tree.write(name, base);
    tree.write("different", other);
    tree.write("grows", base.substr(0, 19999));
    tree.write("touched1", other.substr(0, 5000));
    tree.write("touched2", other.substr(0, 5000));
    ASSERT_EQ(search(tree, cacheHome.root()).groups.size(), 2u);

    // Same size, old modification time: the change time gives both away.
    rewriteKeepingTime(tree.path("g3"), other);
    rewriteKeepingTime(tree.path("different"), base);
    // The size alone, and the modification time alone.
    std::ofstream(tree.path("grows"), std::ios::binary | std::ios::app) << base.back();
    const struct timespec moved[2] = {{0, UTIME_OMIT}, {1000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, tree.path("touched2").c_str(), moved, 0), 0);

    const SearchRun after = search(tree, cacheHome.root());
    EXPECT_EQ(after.groups, (Groups{{"touched1", "touched2"}, {"different", "g1", "g2", "grows"}}));
    EXPECT_EQ(after.result.earlierProofGroups, 0u);
    EXPECT_EQ(after.groups, search(tree, "").groups);
}

TEST(FingerprintCache, AMemberDeletedOrReplacedEndsTheEarlierProof)
{
    TempTree tree;
    CacheHome cacheHome;
    const std::string base = dwtest::makeBytes(9000, 4);
    for (const char* name : {"1", "2", "3"})
        tree.write(name, base);
    search(tree, cacheHome.root());

    ASSERT_EQ(::unlink(tree.path("3").c_str()), 0);
    SearchRun run = search(tree, cacheHome.root());
    EXPECT_EQ(run.groups, (Groups{{"1", "2"}}));
    EXPECT_EQ(run.result.earlierProofGroups, 0u);
    EXPECT_EQ(search(tree, cacheHome.root()).result.earlierProofGroups, 1u);

    // A new file under an old name: another inode, proved before it joins.
    ASSERT_EQ(::unlink(tree.path("2").c_str()), 0);
    tree.write("2", base);
    tree.write("3", withByteChanged(base, 8999));
    run = search(tree, cacheHome.root());
    EXPECT_EQ(run.groups, (Groups{{"1", "2"}}));
    EXPECT_EQ(run.result.earlierProofGroups, 0u);
    tree.write("3", base);
    run = search(tree, cacheHome.root());
    EXPECT_EQ(run.groups, (Groups{{"1", "2", "3"}}));
    EXPECT_EQ(run.result.earlierProofGroups, 0u);
}

TEST(FingerprintCache, GroupsProvedInSeparateSearchesAreProvedAgainTogether)
{
    TempTree tree;
    CacheHome cacheHome;
    const std::string base = dwtest::makeBytes(9000, 5);
    for (const char* name : {"a/1", "a/2", "b/1", "b/2"})
        tree.write(name, base);
    for (const char* name : {"c/1", "c/2"})
        tree.write(name, withByteChanged(base, 8000));
    for (const char* folder : {"a/", "b/", "c/"})
        EXPECT_EQ(search(tree, cacheHome.root(), nowNs() + kSettled, folder).groups.size(), 1u);
    // Two proved groups of equal bytes are one group; an earlier proof
    // never keeps them apart.
    const SearchRun all = search(tree, cacheHome.root());
    EXPECT_EQ(all.groups, (Groups{{"a/1", "a/2", "b/1", "b/2"}, {"c/1", "c/2"}}));
    EXPECT_EQ(all.result.earlierProofGroups, 1u);  // c/ alone is as it was proved
    // Proved together, they are carried together.
    const SearchRun again = search(tree, cacheHome.root());
    EXPECT_EQ(again.groups, all.groups);
    EXPECT_EQ(again.result.earlierProofGroups, 2u);
}

TEST(FingerprintCache, FilesWithinTheRacyWindowAreReadAgain)
{
    TempTree tree;
    CacheHome cacheHome;
    const std::string base = dwtest::makeBytes(9000, 6);
    tree.write("1", base);
    tree.write("2", base);
    // The search begins as the files are written: their times are not yet
    // clearly in the past, so nothing about them is kept.
    search(tree, cacheHome.root(), nowNs());
    const SearchRun again = search(tree, cacheHome.root(), nowNs());
    EXPECT_EQ(again.groups, (Groups{{"1", "2"}}));
    EXPECT_EQ(again.result.earlierProofGroups, 0u);
    EXPECT_EQ(again.result.cachedFingerprints, 0u);

    // An entry whose times are not clearly older than its reading is never kept.
    FileEntry entry;
    entry.setPath(tree.path("1"));
    const struct stat st = statOf(tree.path("1"));
    entry.size = static_cast<std::uint64_t>(st.st_size);
    entry.device = st.st_dev;
    entry.inode = st.st_ino;
    entry.modifyNs = 1'000'000'000'000;
    entry.changeNs = entry.modifyNs;
    FingerprintCache early(cacheHome.root(), 8192, entry.changeNs + FingerprintCache::kRacyWindowNs);
    early.recordFingerprint(entry, 42);
    ASSERT_TRUE(early.save());
    FingerprintCache later(cacheHome.root(), 8192, entry.changeNs + 100 * FingerprintCache::kRacyWindowNs);
    later.load();
    std::uint32_t crc = 0;
    EXPECT_FALSE(later.fingerprint(entry, crc));
}

TEST(FingerprintCache, AnInodeNumberGivenToAnotherFileIsNotTrusted)
{
    CacheHome cacheHome;
    FileEntry entry;
    entry.setPath("/nowhere/file");
    entry.size = 100;
    entry.device = makedev(8, 1);
    entry.inode = 77;
    entry.modifyNs = 1'000'000'000'000;
    entry.changeNs = entry.modifyNs + 5;
    const std::int64_t clock = entry.changeNs + 100 * FingerprintCache::kRacyWindowNs;
    FingerprintCache first(cacheHome.root(), 8192, clock);
    // Other file systems, one with the same inode number, known apart.
    FileEntry elsewhere = entry, further = entry;
    elsewhere.device = makedev(8, 3);
    further.device = makedev(8, 4);
    further.inode = 5;
    first.recordFingerprint(further, 99);
    first.recordFingerprint(entry, 1234);
    first.recordDigest(entry, {1, 2});
    first.recordFingerprint(elsewhere, 4321);
    ASSERT_TRUE(first.save());
    // Saving ends its use: a second save never overwrites the first with nothing.
    EXPECT_FALSE(first.save());

    FingerprintCache cache(cacheHome.root(), 8192, clock);
    cache.load();
    std::uint32_t crc = 0;
    ContentDigest digest;
    ASSERT_TRUE(cache.fingerprint(entry, crc));
    EXPECT_EQ(crc, 1234u);
    ASSERT_TRUE(cache.fingerprint(elsewhere, crc));
    EXPECT_EQ(crc, 4321u);
    ASSERT_TRUE(cache.fingerprint(further, crc));
    EXPECT_EQ(crc, 99u);
    ASSERT_TRUE(cache.digest(entry, digest));
    EXPECT_EQ(digest, (ContentDigest{1, 2}));
    // The same key with other size or times is another file.
    for (auto change : {+[](FileEntry& e) { e.size += 1; }, +[](FileEntry& e) { e.modifyNs += 1; },
                        +[](FileEntry& e) { e.changeNs += 1; }}) {
        FileEntry reused = entry;
        change(reused);
        EXPECT_FALSE(cache.fingerprint(reused, crc));
        EXPECT_FALSE(cache.digest(reused, digest));
    }
    FileEntry otherDevice = entry;
    otherDevice.device = makedev(8, 2);
    EXPECT_FALSE(cache.fingerprint(otherDevice, crc));
    // Another fingerprint length is another cache.
    FingerprintCache longer(cacheHome.root(), 65535, clock);
    longer.load();
    EXPECT_EQ(longer.loadedRecords(), 0u);
}

TEST(FingerprintCache, DigestsKeptApartFollowTheirOwnRecordsThroughLoadAndSave)
{
    CacheHome cacheHome;
    const std::int64_t clock = 1'000'000 * FingerprintCache::kRacyWindowNs;
    auto fileNumber = [](std::uint64_t inode) {
        FileEntry entry;
        entry.setPath("/nowhere/file");
        entry.size = 4096;
        entry.device = makedev(8, 1 + inode % 3);
        entry.inode = inode;
        entry.modifyNs = 1'000'000'000'000;
        entry.changeNs = entry.modifyNs + 1;
        return entry;
    };
    auto digestOf = [](std::uint64_t inode, std::uint64_t run) { return ContentDigest{inode, run}; };
    constexpr std::uint64_t kFiles = 3'000;
    {
        FingerprintCache first(cacheHome.root(), 8192, clock);
        for (std::uint64_t inode = 1; inode <= kFiles; ++inode) {
            first.recordFingerprint(fileNumber(inode), 5);
            if (inode % 3 == 0)
                first.recordDigest(fileNumber(inode), digestOf(inode, 1));
        }
        ASSERT_TRUE(first.save());
    }
    {
        FingerprintCache second(cacheHome.root(), 8192, clock + 1);
        second.load();
        ContentDigest digest;
        for (std::uint64_t inode = 1; inode <= kFiles; ++inode) {
            ASSERT_EQ(second.digest(fileNumber(inode), digest), inode % 3 == 0) << inode;
            if (inode % 3 == 0) {
                ASSERT_EQ(digest, digestOf(inode, 1));
            }
        }
        // Found again unchanged (its digest stays), read with another
        // fingerprint (its digest goes), or given a digest now.
        for (std::uint64_t inode = 1; inode <= kFiles; ++inode) {
            second.recordFingerprint(fileNumber(inode), inode % 2 ? 5 : 6);
            if (inode % 5 == 0)
                second.recordDigest(fileNumber(inode), digestOf(inode, 2));
        }
        ASSERT_TRUE(second.save());
    }
    FingerprintCache third(cacheHome.root(), 8192, clock + 2);
    third.load();
    ASSERT_EQ(third.loadedRecords(), kFiles);
    ContentDigest digest;
    for (std::uint64_t inode = 1; inode <= kFiles; ++inode) {
        const bool has = third.digest(fileNumber(inode), digest);
        if (inode % 5 == 0) {
            ASSERT_TRUE(has) << inode;
            EXPECT_EQ(digest, digestOf(inode, 2));
        } else if (inode % 3 == 0 && inode % 2 == 1) {
            ASSERT_TRUE(has) << inode;
            EXPECT_EQ(digest, digestOf(inode, 1));
        } else {
            EXPECT_FALSE(has) << inode;
        }
    }
}

TEST(FingerprintCache, VolumesAreKnownByUuidAndByDeviceNumberWithoutOne)
{
    const std::string table =
        "25 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "26 25 0:45 / /tmp rw,nosuid shared:2 - tmpfs tmpfs rw,size=100k\n"
        "27 25 8:2 / /data rw - xfs /dev/sda2 rw\n";
    auto uuids = [](const std::string& source) {
        return source == "/dev/sda1" ? std::string("0b7c-11aa") : std::string();
    };
    EXPECT_EQ(platform::volumeIdentityFrom(makedev(8, 1), table, uuids), "uuid:0b7c-11aa");
    EXPECT_EQ(platform::volumeIdentityFrom(makedev(0, 45), table, uuids), "dev:0:45");
    EXPECT_EQ(platform::volumeIdentityFrom(makedev(8, 2), table, uuids), "dev:8:2");
    EXPECT_EQ(platform::volumeIdentityFrom(makedev(9, 9), table, uuids), "dev:9:9");

    // On this machine's own file systems, whichever key they get, the cache works.
    TempTree tree;
    const std::string identity = platform::volumeIdentity(statOf(tree.root()).st_dev);
    EXPECT_TRUE(identity.rfind("uuid:", 0) == 0 || identity.rfind("dev:", 0) == 0) << identity;
}

TEST(FingerprintCache, ADamagedOrForeignCacheIsIgnoredAndRebuilt)
{
    TempTree tree;
    CacheHome cacheHome;
    buildTree(tree);
    const Groups expected = search(tree, "").groups;
    search(tree, cacheHome.root());
    const std::string file = cacheHome.path("fingerprints-crc32-8192.cache");
    const std::string good = dwtest::readFile(file);
    ASSERT_GT(good.size(), 1000u);

    auto damaged = std::vector<std::string>{good.substr(0, good.size() / 2), withByteChanged(good, good.size() / 2),
                                            withByteChanged(good, 0), std::string(), std::string(100000, 'x')};
    for (const std::string& bytes : damaged) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        FingerprintCache cache(cacheHome.root(), 8192, nowNs() + kSettled);
        cache.load();
        EXPECT_EQ(cache.loadedRecords(), 0u);
        const SearchRun run = search(tree, cacheHome.root());
        EXPECT_EQ(run.groups, expected);
        EXPECT_EQ(run.result.earlierProofGroups, 0u);
        // Rebuilt: the next search carries every group again.
        EXPECT_EQ(search(tree, cacheHome.root()).result.earlierProofGroups, 3u);
    }

    // A folder where the file belongs, and a cache folder that cannot be made.
    ASSERT_EQ(::unlink(file.c_str()), 0);
    ASSERT_EQ(::mkdir(file.c_str(), 0700), 0);
    FingerprintCache blocked(cacheHome.root(), 8192, nowNs());
    blocked.load();
    EXPECT_EQ(blocked.loadedRecords(), 0u);
    EXPECT_FALSE(blocked.save());
    cacheHome.write("blocker", "file");
    FingerprintCache nowhere(cacheHome.path("blocker/inside/"), 8192, nowNs());
    EXPECT_FALSE(nowhere.save());
}

TEST(FingerprintCache, TheOldestEntriesArePrunedAndTheirGroupsWithThem)
{
    TempTree tree;
    CacheHome cacheHome;
    const std::string base = dwtest::makeBytes(9000, 8);
    tree.write("old/1", base);
    tree.write("old/2", base);
    tree.write("new/1", withByteChanged(base, 1));
    tree.write("new/2", withByteChanged(base, 1));
    const std::int64_t clock = nowNs() + kSettled;
    search(tree, cacheHome.root(), clock, "old/", 3);
    search(tree, cacheHome.root(), clock + 1'000'000'000, "new/", 3);
    FingerprintCache cache(cacheHome.root(), 8192, clock + 2'000'000'000);
    cache.load();
    EXPECT_EQ(cache.loadedRecords(), 3u);
    // The newer search's group stands; the older one lost a member.
    EXPECT_EQ(search(tree, cacheHome.root(), clock + 2'000'000'000, "new/", 3).result.earlierProofGroups, 1u);
    EXPECT_EQ(search(tree, cacheHome.root(), clock + 3'000'000'000, "old/", 3).result.earlierProofGroups, 0u);
}

// Many records, read and written in pieces: every one comes back, the
// newest win past the limit, and a file another search saved meanwhile is
// never mixed with what this one loaded.
TEST(FingerprintCache, ManyRecordsSurviveSavingInPiecesAndTheLimitKeepsTheNewest)
{
    CacheHome cacheHome;
    const std::int64_t clock = 1'000'000 * FingerprintCache::kRacyWindowNs;
    auto fileNumber = [](std::uint64_t inode) {
        FileEntry entry;
        entry.setPath("/nowhere/file");
        entry.size = 100 + inode % 7;
        entry.device = makedev(8, 1 + inode % 2);
        entry.inode = inode;
        entry.modifyNs = 1'000'000'000'000;
        entry.changeNs = entry.modifyNs + 1;
        return entry;
    };
    constexpr std::uint64_t kFiles = 10'000;
    {
        FingerprintCache first(cacheHome.root(), 8192, clock, 12'000);
        for (std::uint64_t inode = 1; inode <= kFiles; ++inode)
            first.recordFingerprint(fileNumber(inode), static_cast<std::uint32_t>(inode * 3));
        ASSERT_TRUE(first.save());
    }
    {
        FingerprintCache second(cacheHome.root(), 8192, clock + 1, 12'000);
        second.load();
        ASSERT_EQ(second.loadedRecords(), kFiles);
        std::uint32_t crc = 0;
        for (std::uint64_t inode = 1; inode <= kFiles; ++inode) {
            ASSERT_TRUE(second.fingerprint(fileNumber(inode), crc)) << inode;
            ASSERT_EQ(crc, inode * 3);
        }
        // 5 000 known again with another fingerprint, 5 000 new, 1 000 found
        // unchanged: 15 000 in all, of which the 11 000 of this run and
        // 1 000 older ones stay.
        for (std::uint64_t inode = 5'001; inode <= 15'000; ++inode)
            second.recordFingerprint(fileNumber(inode), 7);
        for (std::uint64_t inode = 1; inode <= 1'000; ++inode)
            second.recordFingerprint(fileNumber(inode), static_cast<std::uint32_t>(inode * 3));
        ASSERT_TRUE(second.save());
    }
    FingerprintCache third(cacheHome.root(), 8192, clock + 2);
    third.load();
    ASSERT_EQ(third.loadedRecords(), 12'000u);
    std::uint32_t crc = 0;
    std::size_t older = 0;
    for (std::uint64_t inode = 1; inode <= 15'000; ++inode) {
        const bool known = third.fingerprint(fileNumber(inode), crc);
        if (inode > 5'000) {
            ASSERT_TRUE(known) << inode;
            ASSERT_EQ(crc, 7u);
        } else if (inode <= 1'000) {
            ASSERT_TRUE(known) << inode;
            ASSERT_EQ(crc, inode * 3);
        } else if (known) {
            ++older;
            ASSERT_EQ(crc, inode * 3);
        }
    }
    EXPECT_EQ(older, 1'000u);

    // Another search saves between this one's load and save: the file as
    // it is then is merged with, so neither search's records are lost.
    FingerprintCache slow(cacheHome.root(), 8192, clock + 3);
    slow.load();
    slow.recordFingerprint(fileNumber(20'000), 11);
    {
        FingerprintCache quick(cacheHome.root(), 8192, clock + 3);
        quick.load();
        quick.recordFingerprint(fileNumber(30'000), 12);
        ASSERT_TRUE(quick.save());
    }
    ASSERT_TRUE(slow.save());
    FingerprintCache last(cacheHome.root(), 8192, clock + 4);
    last.load();
    EXPECT_EQ(last.loadedRecords(), 12'002u);
    ASSERT_TRUE(last.fingerprint(fileNumber(20'000), crc));
    EXPECT_EQ(crc, 11u);
    ASSERT_TRUE(last.fingerprint(fileNumber(30'000), crc));
    EXPECT_EQ(crc, 12u);
}

// Inode numbers are not always spread evenly: clusters far apart, the
// ends of the range and numbers between the clusters are all looked up
// right, on two file systems met in turns.
TEST(FingerprintCache, RecordsAreFoundWhateverTheSpreadOfInodeNumbers)
{
    CacheHome cacheHome;
    const std::int64_t clock = 1'000'000 * FingerprintCache::kRacyWindowNs;
    auto fileOf = [](std::uint64_t inode, unsigned disk) {
        FileEntry entry;
        entry.setPath("/nowhere/file");
        entry.size = 4096;
        entry.device = makedev(8, disk);
        entry.inode = inode;
        entry.modifyNs = 1'000'000'000'000;
        entry.changeNs = entry.modifyNs;
        return entry;
    };
    std::vector<std::uint64_t> inodes;
    for (std::uint64_t i = 1; i <= 500; ++i)
        inodes.push_back(i);  // dense at the start
    for (std::uint64_t i = 0; i < 500; ++i)
        inodes.push_back((1ull << 40) + i * i);  // sparse, growing gaps
    for (std::uint64_t i = 0; i < 50; ++i)
        inodes.push_back(~std::uint64_t{0} - 1000 + i * 7);  // at the top of the range
    std::vector<std::uint64_t> absent = {0, 501, 502, (1ull << 40) - 1, (1ull << 40) + 2, (1ull << 40) + 3 * 3 + 1,
                                         (1ull << 41), ~std::uint64_t{0} - 1001, ~std::uint64_t{0}};
    {
        FingerprintCache first(cacheHome.root(), 8192, clock);
        for (std::uint64_t inode : inodes)
            for (unsigned disk : {1u, 2u})
                first.recordFingerprint(fileOf(inode, disk), static_cast<std::uint32_t>(inode * 5 + disk));
        ASSERT_TRUE(first.save());
    }
    FingerprintCache second(cacheHome.root(), 8192, clock + 1);
    second.load();
    ASSERT_EQ(second.loadedRecords(), 2 * inodes.size());
    std::uint32_t crc = 0;
    for (std::uint64_t inode : inodes) {
        for (unsigned disk : {2u, 1u}) {
            ASSERT_TRUE(second.fingerprint(fileOf(inode, disk), crc)) << inode << " on " << disk;
            EXPECT_EQ(crc, static_cast<std::uint32_t>(inode * 5 + disk));
        }
    }
    for (std::uint64_t inode : absent)
        EXPECT_FALSE(second.fingerprint(fileOf(inode, 1), crc)) << inode;
    EXPECT_FALSE(second.fingerprint(fileOf(1, 3), crc)) << "a file system the cache never saw";
}

TEST(FingerprintCache, TheSearchDriverKeepsTheCacheUnlessTurnedOff)
{
    TempTree tree;
    CacheHome cacheHome;
    buildTree(tree);
    SearchSettings settings;
    settings.securityLevel = 0;
    ResultSet rows;
    Progress progress;
    SearchRequest request;
    request.scope = {tree.root()};
    request.byMask = request.bySize = request.old = false;
    request.cacheFolder = cacheHome.root();
    request.cacheClockNs = nowNs() + kSettled;

    settings.useCache = false;
    SearchDriver(settings, progress, rows).runSearch(request);
    SearchDriver(settings, progress, rows).runSearch(request);
    struct stat st {};
    EXPECT_NE(::stat(cacheHome.path("fingerprints-crc32-8192.cache").c_str(), &st), 0);

    settings.useCache = true;
    const SearchStatistics first = SearchDriver(settings, progress, rows).runSearch(request);
    EXPECT_EQ(first.earlierProofGroups, 0u);
    const SearchStatistics second = SearchDriver(settings, progress, rows).runSearch(request);
    EXPECT_EQ(second.earlierProofGroups, 3u);
    EXPECT_EQ(second.rows, first.rows);
}

}  // namespace
