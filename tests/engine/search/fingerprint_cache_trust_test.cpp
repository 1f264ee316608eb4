// When the fingerprint cache may believe what it kept: whose file it is,
// and in which boot, mount and file system an earlier byte proof still
// stands for files that look unchanged.

#include "engine/search/fingerprint_cache_fixture.h"
#include "platform/mount_identity.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/loop.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xxhash.h>

#include <cstring>
#include <fstream>
#include <functional>

extern char** environ;

namespace {

constexpr const char* kCacheName = "fingerprints-crc32-8192.cache";

// Three copies of one content and a fourth that differs at its end: one
// group the proof settles, and a set with a file it ruled out.
void buildGroup(const TempTree& tree, const std::string& folder, unsigned seed)
{
    const std::string content = dwtest::makeBytes(20000, seed);
    for (const char* name : {"1", "2", "3"})
        std::ofstream(tree.path(folder + name), std::ios::binary) << content;
    std::ofstream(tree.path(folder + "odd"), std::ios::binary) << withByteChanged(content, 19999);
}

// Replaces every `from` in the cache file with `to` (of the same length)
// and puts a right checksum on it: the file as if saved so. False when
// `from` is not in it.
bool editCacheFile(const std::string& path, const std::string& from, const std::string& to)
{
    std::string bytes = dwtest::readFile(path);
    bool found = false;
    for (std::size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size())) {
        bytes.replace(at, from.size(), to);
        found = true;
    }
    if (!found || bytes.size() < 8)
        return false;
    const std::uint64_t sum = XXH3_64bits(bytes.data(), bytes.size() - 8);
    std::memcpy(bytes.data() + bytes.size() - 8, &sum, 8);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return true;
}

// An entry as the walk makes it, from the file's status now.
FileEntry entryOf(const std::string& path)
{
    const struct stat st = statOf(path);
    FileEntry entry;
    entry.setPath(path);
    entry.size = static_cast<std::uint64_t>(st.st_size);
    entry.device = st.st_dev;
    entry.inode = st.st_ino;
    entry.modifyNs = st.st_mtim.tv_sec * 1'000'000'000ll + st.st_mtim.tv_nsec;
    entry.changeNs = st.st_ctim.tv_sec * 1'000'000'000ll + st.st_ctim.tv_nsec;
    return entry;
}

std::string mountKeyOf(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    const std::string key = fd >= 0 ? dw::platform::mountKey(fd) : std::string();
    if (fd >= 0)
        ::close(fd);
    return key;
}

// A key of the same length for another mount: its last digit changed.
std::string otherMountKey(std::string key)
{
    key.back() = key.back() == '9' ? '8' : static_cast<char>(key.back() + 1);
    return key;
}

// A disk image attached to a free loop device while the object lives
// (root only): the device, and so its number, stays while the file
// system on it is unmounted and mounted again.
class LoopDevice {
public:
    explicit LoopDevice(const std::string& image)
    {
        const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
        const int file = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
        for (int attempt = 0; attempt < 10 && control >= 0 && file >= 0 && fd_ < 0; ++attempt) {
            const int number = ::ioctl(control, LOOP_CTL_GET_FREE);
            if (number < 0)
                break;
            path_ = "/dev/loop" + std::to_string(number);
            fd_ = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
            if (fd_ >= 0 && ::ioctl(fd_, LOOP_SET_FD, file) != 0) {
                ::close(fd_);  // taken by another test meanwhile
                fd_ = -1;
            }
        }
        for (int fd : {control, file})
            if (fd >= 0)
                ::close(fd);
    }
    ~LoopDevice()
    {
        if (fd_ >= 0) {
            ::ioctl(fd_, LOOP_CLR_FD);
            ::close(fd_);
        }
    }
    bool attached() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;
};

// A file system mounted at a folder while the object lives (root only).
class Mount {
public:
    Mount(const std::string& source, const std::string& at, const char* type, const char* options = nullptr)
        : point_(at), mounted_(::mount(source.c_str(), at.c_str(), type, 0, options) == 0)
    {
    }
    ~Mount() { unmount(); }
    bool mounted() const { return mounted_; }
    void unmount()
    {
        if (mounted_)
            ::umount2(point_.c_str(), 0);
        mounted_ = false;
    }

private:
    std::string point_;
    bool mounted_;
};

bool run(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    int status = 0;
    return ::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) == 0 &&
           ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(FingerprintCacheTrust, ACacheFileOthersCouldHaveWrittenIsIgnoredAndReplacedByOurOwn)
{
    TempTree tree;
    CacheHome cacheHome;
    buildGroup(tree, "", 1);
    search(tree, cacheHome.root());
    ASSERT_EQ(search(tree, cacheHome.root()).result.earlierProofGroups, 1u);
    const std::string file = cacheHome.path(kCacheName);
    const std::string good = dwtest::readFile(file);

    struct Case {
        const char* what;
        bool rootOnly;
        std::function<void()> spoil;
    };
    const Case cases[] = {
        {"writable by everyone", false, [&] { ::chmod(file.c_str(), 0666); }},
        {"writable by its group", false, [&] { ::chmod(file.c_str(), 0620); }},
        {"another account's", true, [&] { ::lchown(file.c_str(), TempTree::userUid(), TempTree::userUid()); }},
    };
    for (const Case& c : cases) {
        if (c.rootOnly && !TempTree::runningAsRoot())
            continue;
        std::ofstream(file, std::ios::binary | std::ios::trunc) << good;
        c.spoil();
        FingerprintCache cache(cacheHome.root(), 8192, nowNs() + kSettled);
        cache.load();
        EXPECT_EQ(cache.loadedRecords(), 0u) << c.what;
        const SearchRun run = search(tree, cacheHome.root());
        EXPECT_EQ(run.groups, (Groups{{"1", "2", "3"}})) << c.what;
        EXPECT_EQ(run.result.earlierProofGroups, 0u) << c.what;
        // The folder is ours: our own file took the place of the doubtful one.
        const struct stat st = statOf(file);
        EXPECT_EQ(st.st_uid, ::geteuid()) << c.what;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << c.what;
        EXPECT_EQ(search(tree, cacheHome.root()).result.earlierProofGroups, 1u) << c.what;
    }
}

// Root run with an account's environment (sudo -E) finds that account's
// cache: it neither believes it nor replaces it, nor makes a folder there.
TEST(FingerprintCacheTrust, RootLeavesAnotherAccountsCacheFolderAlone)
{
    if (!TempTree::runningAsRoot())
        GTEST_SKIP() << "needs root to act in another account's folder";
    TempTree tree, userHome;
    CacheHome cacheHome;
    buildGroup(tree, "", 2);
    search(tree, cacheHome.root());
    const std::string good = dwtest::readFile(cacheHome.path(kCacheName));
    const std::string theirs = userHome.write(std::string("diskwright/") + kCacheName, good);
    ASSERT_EQ(::chmod(theirs.c_str(), 0600), 0);
    ASSERT_EQ(::chmod(userHome.path("diskwright").c_str(), 0700), 0);

    FingerprintCache cache(userHome.path("diskwright/"), 8192, nowNs() + kSettled);
    cache.load();
    EXPECT_EQ(cache.loadedRecords(), 0u);
    const FileEntry entry = entryOf(tree.path("1"));
    cache.recordFingerprint(entry, 7);
    EXPECT_FALSE(cache.save());
    EXPECT_EQ(dwtest::readFile(theirs), good);
    EXPECT_EQ(statOf(theirs).st_uid, TempTree::userUid());

    // No cache folder yet: none is made in the account's own folder.
    FingerprintCache elsewhere(userHome.path("cache/diskwright/"), 8192, nowNs() + kSettled);
    elsewhere.recordFingerprint(entry, 7);
    EXPECT_FALSE(elsewhere.save());
    struct stat made {};
    EXPECT_NE(::lstat(userHome.path("cache").c_str(), &made), 0);
}

// A proof made in another boot, or through another mount of the volume,
// is not carried: the files are proved again by reading, and the proof
// made then is carried by the next search.
TEST(FingerprintCacheTrust, AProofIsCarriedOnlyInTheBootAndMountItWasMadeIn)
{
    TempTree tree;
    CacheHome cacheHome;
    buildGroup(tree, "", 3);
    search(tree, cacheHome.root());
    ASSERT_EQ(search(tree, cacheHome.root()).result.earlierProofGroups, 1u);
    const std::string boot = platform::bootId();
    const std::string mount = mountKeyOf(tree.root());
    ASSERT_FALSE(boot.empty());
    ASSERT_FALSE(mount.empty());
    const std::string file = cacheHome.path(kCacheName);

    const std::string otherBoot = std::string(boot.size(), 'f');
    const std::pair<std::string, std::string> elsewhere[] = {
        {boot + " " + mount, otherBoot + " " + mount},
        {boot + " " + mount, boot + " " + otherMountKey(mount)},
    };
    for (const auto& [from, to] : elsewhere) {
        ASSERT_TRUE(editCacheFile(file, from, to)) << "no proof of " << from << " in the cache";
        const SearchRun run = search(tree, cacheHome.root());
        EXPECT_EQ(run.groups, (Groups{{"1", "2", "3"}})) << to;
        EXPECT_EQ(run.result.earlierProofGroups, 0u) << to;
        EXPECT_EQ(search(tree, cacheHome.root()).result.earlierProofGroups, 1u) << to;
    }
}

// A write through a shared mapping moves no time on tmpfs: the carried
// group's ends are read again, and a change there ends the proof.
TEST(FingerprintCacheTrust, AFileChangedThroughASharedMappingAtItsEndsIsProvedAgain)
{
    if (!TempTree::runningAsRoot())
        GTEST_SKIP() << "needs root to mount a tmpfs, where mapped writes move no time";
    const std::size_t offsets[] = {100, 19999};
    for (std::size_t offset : offsets) {
        TempTree tree;
        CacheHome cacheHome;
        const Mount mount("tmpfs", tree.mkdir("ram"), "tmpfs", "size=16m,mode=0755");
        ASSERT_TRUE(mount.mounted());
        buildGroup(tree, "ram/", 4);
        search(tree, cacheHome.root(), nowNs() + kSettled, "ram/");
        ASSERT_EQ(search(tree, cacheHome.root(), nowNs() + kSettled, "ram/").result.earlierProofGroups, 1u);

        const std::string path = tree.path("ram/3");
        const struct stat before = statOf(path);
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        auto* bytes = static_cast<char*>(::mmap(nullptr, 20000, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
        ASSERT_NE(bytes, MAP_FAILED);
        bytes[offset] = static_cast<char>(bytes[offset] ^ 0x01);
        ::munmap(bytes, 20000);
        ::close(fd);
        const struct stat after = statOf(path);
        if (after.st_mtim.tv_nsec != before.st_mtim.tv_nsec || after.st_ctim.tv_nsec != before.st_ctim.tv_nsec ||
            after.st_ctim.tv_sec != before.st_ctim.tv_sec)
            GTEST_SKIP() << "this kernel moves a tmpfs file's times on a mapped write";

        const SearchRun run = search(tree, cacheHome.root(), nowNs() + kSettled, "ram/");
        EXPECT_EQ(run.groups, (Groups{{"ram/1", "ram/2"}})) << "changed at " << offset;
        EXPECT_EQ(run.result.earlierProofGroups, 0u) << "changed at " << offset;
    }
}

// A disk image changed elsewhere while it was not mounted here keeps its
// UUID, inode numbers, sizes and times; mounted again it is another mount,
// so a proof made before is not carried, even for a change in the middle
// of a file that the ends do not show.
TEST(FingerprintCacheTrust, ADiskImageChangedWhileNotMountedIsProvedAgain)
{
    if (!TempTree::runningAsRoot())
        GTEST_SKIP() << "needs root to mount a disk image";
    TempTree tree;
    CacheHome cacheHome;
    const std::string image = tree.path("disk.img");
    {
        std::ofstream(image, std::ios::binary) << "";
        ASSERT_EQ(::truncate(image.c_str(), 16 << 20), 0);
    }
    if (!run({"mkfs.ext4", "-q", "-F", image}) && !run({"/sbin/mkfs.ext4", "-q", "-F", image}))
        GTEST_SKIP() << "mkfs.ext4 is not installed";
    const std::string point = tree.mkdir("disk");
    const LoopDevice loop(image);
    if (!loop.attached())
        GTEST_SKIP() << "no loop device to mount the image with";
    const std::string content = dwtest::makeBytes(20000, 5);
    std::string keyBefore;
    {
        const Mount mount(loop.path(), point, "ext4");
        ASSERT_TRUE(mount.mounted());
        for (const char* name : {"1", "2", "3"})
            std::ofstream(tree.path(std::string("disk/") + name), std::ios::binary) << content;
        search(tree, cacheHome.root(), nowNs() + kSettled, "disk/");
        ASSERT_EQ(search(tree, cacheHome.root(), nowNs() + kSettled, "disk/").result.earlierProofGroups, 1u);
        keyBefore = mountKeyOf(point);
    }
    // One copy's middle changed in the image itself: no time of it moves.
    std::string bytes = dwtest::readFile(image);
    const std::string middle = content.substr(10000, 64);
    const std::size_t last = bytes.rfind(middle);
    ASSERT_NE(last, std::string::npos);
    ASSERT_NE(bytes.find(middle), last) << "the copies are not all in the image";
    bytes[last] = static_cast<char>(bytes[last] ^ 0x5A);
    const int fd = ::open(image.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data() + last, 1, static_cast<off_t>(last)), 1);
    ::close(fd);

    const Mount again(loop.path(), point, "ext4");
    ASSERT_TRUE(again.mounted());
    if (mountKeyOf(point) == keyBefore)
        GTEST_SKIP() << "this kernel gave the new mount the old one's id (no STATX_MNT_ID_UNIQUE)";
    const SearchRun run = search(tree, cacheHome.root(), nowNs() + kSettled, "disk/");
    EXPECT_EQ(run.result.earlierProofGroups, 0u);
    ASSERT_EQ(run.groups.size(), 1u);
    EXPECT_EQ(run.groups[0].size(), 2u);
}

// File servers stamp times with their own clock, FAT to two seconds, FUSE
// with whatever its program says: there a rewrite may keep every time, and
// no proof is carried.
TEST(FingerprintCacheTrust, ProofsAreCarriedOnlyOnFileSystemsThisMachineStampsToTheNanosecond)
{
    const std::pair<std::uint64_t, bool> table[] = {
        {0xEF53, true},       // ext4
        {0x9123683E, true},   // btrfs
        {0x58465342, true},   // XFS
        {0x01021994, true},   // tmpfs
        {0x6969, false},      // NFS
        {0xFF534D42, false},  // CIFS
        {0xFE534D42, false},  // SMB2
        {0x65735546, false},  // FUSE (sshfs, NTFS-3G, ...)
        {0x4d44, false},      // FAT
        {0x2011BAB0, false},  // exFAT
        {0x7366746E, false},  // NTFS
        {0x794C7630, false},  // overlay
        {0x01021997, false},  // 9p
        {0x00C36400, false},  // Ceph
        {0x73717368, false},  // squashfs
        {0, false},
    };
    for (const auto& [magic, carried] : table)
        EXPECT_EQ(platform::stampsOwnNanosecondTimes(magic), carried) << std::hex << magic;
}

// A file modified within three seconds of being read may still change
// without moving its times: its record is not trusted by the next search.
// The edge is exact to the nanosecond, whatever the fraction of a second the
// search began at.
TEST(FingerprintCacheTrust, TheRacyWindowIsThreeSecondsToTheNanosecond)
{
    TempTree tree;
    CacheHome cacheHome;
    // Well after the files' change time (now), half-way through a second.
    const std::int64_t recorded = (nowNs() / 1'000'000'000 + 100) * 1'000'000'000 + 500'000'000;
    const std::pair<std::int64_t, bool> modifiedBefore[] = {
        {2'500'000'000, false}, {3'500'000'000, true}, {3'000'000'000, false},
        {3'000'000'001, true},  {2'999'999'999, false}, {0, false},
    };
    for (std::size_t i = 0; i < std::size(modifiedBefore); ++i) {
        const std::int64_t modified = recorded - modifiedBefore[i].first;
        const struct timespec times[2] = {{0, UTIME_OMIT},
                                          {static_cast<time_t>(modified / 1'000'000'000), modified % 1'000'000'000}};
        for (const char* copy : {"a", "b"}) {
            const std::string path = tree.write(std::to_string(i) + copy, dwtest::makeBytes(1000 + i, 9));
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
        }
    }
    search(tree, cacheHome.root(), recorded);

    FingerprintCache next(cacheHome.root(), 8192, recorded + kSettled);
    next.load();
    for (std::size_t i = 0; i < std::size(modifiedBefore); ++i) {
        const FileEntry entry = entryOf(tree.path(std::to_string(i) + "a"));
        ASSERT_LT(entry.changeNs, recorded - kSettled) << "the test stalled";
        ASSERT_EQ(entry.modifyNs, recorded - modifiedBefore[i].first) << "times in nanoseconds here";
        std::uint32_t crc = 0;
        EXPECT_EQ(next.fingerprint(entry, crc), modifiedBefore[i].second)
            << "modified " << modifiedBefore[i].first << " ns before it was read";
    }
}

}  // namespace
