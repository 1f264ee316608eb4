/*
 * Ties a carried-over byte proof to this boot and to the mount a file was reached through, and
 * checks such a proof cheaply before it is believed. Both proofContextOf overloads build the "boot
 * mount" key. The entry form opens the path with O_PATH, confirms with fstat that it is still the
 * recorded file, then hands the descriptor to the fd form. carriedProofHolds reopens every file of
 * the set and demands the same status and context as recorded. It also compares a hash of each
 * grouped file's two ends with that of its group's first file.
 */
#include "engine/search/proof_context.h"

#include "engine/search/fingerprint.h"
#include "platform/file_status.h"
#include "platform/mount_identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <xxhash.h>

#include <algorithm>
#include <array>

namespace dw {

namespace {

// The length of each end that is hashed; two ends give the 8 KiB read limit per file.
constexpr std::size_t kEndBytes = 4096;

// Still the entry's file: a regular file with the recorded device, inode and size, and the same
// modify and change times to the nanosecond.
bool sameFile(const struct stat& st, const FileEntry& entry)
{
    return S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_dev) == entry.device &&
           static_cast<std::uint64_t>(st.st_ino) == entry.inode &&
           static_cast<std::uint64_t>(st.st_size) == entry.size &&
           platform::toNanoseconds(st.st_mtim) == entry.modifyNs && platform::toNanoseconds(st.st_ctim) == entry.changeNs;
}

// A 128-bit hash of the first and the last 4 KiB of a file (the whole of
// a small one): a group keeps one per group, not the bytes.
bool hashEnds(QuietReader& reader, std::uint64_t size, ContentDigest& digest)
{
    std::array<char, 2 * kEndBytes> bytes;
    const auto head = static_cast<std::size_t>(std::min<std::uint64_t>(size, kEndBytes));
    // The tail never overlaps the head. A 5000-byte file has head 4096 and tail min(904, 4096) =
    // 904, read from offset 4096; a file of 4096 bytes or less has tail 0, so only the head is
    // read.
    const auto tail = static_cast<std::size_t>(std::min<std::uint64_t>(size - head, kEndBytes));
    if (!reader.readAt(0, bytes.data(), head) || (tail != 0 && !reader.readAt(size - tail, bytes.data() + head, tail)))
        return false;
    // Head and tail lie side by side in the buffer, so one hash covers both.
    const XXH128_hash_t hash = XXH3_128bits(bytes.data(), head + tail);
    digest = {hash.low64, hash.high64};
    return true;
}

}  // namespace

std::string proofContextOf(int fd, const std::string& bootId)
{
    // Without a boot id, or on a file system whose times this machine does not stamp to the
    // nanosecond, there is no context and so no carried proof.
    if (bootId.empty() || !platform::stampsOwnNanosecondTimes(platform::fileSystemMagic(fd)))
        return {};
    const std::string mount = platform::mountKey(fd);
    // An unknown mount also gives "", so an empty context always means that no proof may be
    // carried.
    return mount.empty() ? std::string() : bootId + " " + mount;
}

std::string proofContextOf(const FileEntry& entry, const std::string& bootId)
{
    const int fd = openForReading(entry.path(), O_PATH);
    if (fd < 0)
        return {};
    struct stat st {};
    std::string context;
    if (::fstat(fd, &st) == 0 && sameFile(st, entry))
        context = proofContextOf(fd, bootId);
    ::close(fd);
    return context;
}

bool carriedProofHolds(const std::vector<const FileEntry*>& set, const std::vector<std::vector<std::size_t>>& groups,
                       const std::vector<std::string>& contexts, const std::string& bootId)
{
    // The group each file belongs to; -1 when it differed from all.
    std::vector<long> groupOf(set.size(), -1);
    for (std::size_t g = 0; g < groups.size(); ++g)
        for (std::size_t position : groups[g])
            groupOf[position] = static_cast<long>(g);
    std::vector<ContentDigest> firstEnds(groups.size());
    for (std::size_t p = 0; p < set.size(); ++p) {
        const FileEntry& entry = *set[p];
        QuietReader reader;
        struct stat st {};
        // Every file of the set is checked, even one in no group: a single file that changed, or
        // that now lies in another context, voids the whole proof.
        if (!reader.open(entry) || ::fstat(reader.fd(), &st) != 0 || !sameFile(st, entry) ||
            contexts[p].empty() || proofContextOf(reader.fd(), bootId) != contexts[p])
            return false;
        if (groupOf[p] < 0)
            continue;
        const auto g = static_cast<std::size_t>(groupOf[p]);
        // Groups are in ascending positions: a group's first file comes first.
        ContentDigest digest;
        if (!hashEnds(reader, entry.size, digest))
            return false;
        // The first member stores its digest and every later member must equal it, so one
        // differing byte in either end rejects the proof.
        if (groups[g].front() == p)
            firstEnds[g] = digest;
        else if (digest != firstEnds[g])
            return false;
    }
    return true;
}

}  // namespace dw
