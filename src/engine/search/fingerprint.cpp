/*
 * Opens and reads the files the walk listed without changing them, then fingerprints them with a
 * prefix CRC-32, digests them with 128-bit XXH3, or compares them byte by byte. QuietReader is the
 * one path to the bytes. open() checks that the file is still the walk's regular file, with the
 * same device, inode and size, and saves its status and access time. readAt() reads exact pieces.
 * unchangedSinceOpen() compares size and times with the saved status. close() puts back the access
 * time when O_NOATIME was refused. The hashing and comparing functions each rely on that final
 * unchanged check before a result counts.
 */
#include "engine/search/fingerprint.h"

#include "platform/file_status.h"
#include "platform/safe_path.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
// The state on the stack: the reader threads never call the allocator.
#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace dw {

int openForReading(const std::string& path, int flags)
{
    // O_NONBLOCK keeps an open of a FIFO from hanging; the S_ISREG check in open() then rejects
    // it. O_NOCTTY keeps a terminal from becoming the controlling one.
    flags |= O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    // PATH_MAX counts the terminating NUL, so only shorter paths fit one open().
    if (path.size() < PATH_MAX)
        return ::open(path.c_str(), flags);
    // Too long for one system call: resolve it a component at a time.
    platform::ParentAndLeaf parent = platform::openParentNoFollow(path);
    if (parent.error != 0) {
        // Callers read errno after -1 as they would after open(), so the parent's error is put
        // there.
        errno = parent.error;
        return -1;
    }
    return ::openat(parent.parent.get(), parent.leaf.c_str(), flags);
}

std::uint32_t crc32Of(const char* bytes, std::size_t length)
{
    // crc32(0, Z_NULL, 0) yields zlib's initial value; crc32_z takes a size_t length, so long
    // buffers are not cut to an unsigned int.
    return static_cast<std::uint32_t>(
        ::crc32_z(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes), length));
}

QuietReader::~QuietReader() { close(); }

bool QuietReader::open(const FileEntry& entry, bool sequential, FolderCache* folders)
{
    close();
    auto openWith = [&](int flags) {
        return folders ? folders->openFile(entry, flags) : openForReading(entry.path(), flags);
    };
    // O_NOATIME is tried first and fails with EPERM unless the caller owns the file or has the
    // privilege.
    fd_ = openWith(O_NOATIME);
    restoreAccessTime_ = false;
    if (fd_ < 0 && errno == EPERM) {
        // O_NOATIME needs ownership; read normally and put the time back.
        fd_ = openWith(0);
        // A restore is owed only when the plain open succeeded.
        restoreAccessTime_ = fd_ >= 0;
    }
    if (fd_ < 0) {
        error_ = errno;
        return false;
    }
    struct stat st {};
    // A file replaced, resized or turned into something else since the walk gives ESTALE, so its
    // bytes never stand for the walk's entry.
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_dev) != entry.device ||
        static_cast<std::uint64_t>(st.st_ino) != entry.inode ||
        static_cast<std::uint64_t>(st.st_size) != entry.size) {
        error_ = ESTALE;
        // A file that is not the walk's one gets no access time written back.
        restoreAccessTime_ = false;
        close();
        return false;
    }
    // accessTime_ feeds close(), opened_ feeds unchangedSinceOpen().
    accessTime_ = st.st_atim;
    opened_ = st;
    // The sequential hint is given only when the caller reads the file in several pieces.
    if (sequential)
        ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    error_ = 0;
    return true;
}

bool QuietReader::readAt(std::uint64_t offset, char* buffer, std::size_t length)
{
    if (platform::readExactly(fd_, offset, buffer, length))
        return true;
    error_ = errno;  // EIO: the file shrank under us
    return false;
}

QuietReader::Cached QuietReader::readCachedAt(std::uint64_t offset, char* buffer, std::size_t length)
{
    struct iovec piece {buffer, length};
    ssize_t got;
    do {
        // RWF_NOWAIT makes the read fail with EAGAIN instead of waiting for the disk when the data
        // is not in the page cache; EINTR is retried.
        got = ::preadv2(fd_, &piece, 1, static_cast<off_t>(offset), RWF_NOWAIT);
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(length))
        return Cached::Yes;
    // A short count is treated as not cached; EOPNOTSUPP comes from file systems without
    // non-blocking reads.
    if (got >= 0 || errno == EAGAIN || errno == EOPNOTSUPP)
        return Cached::No;  // partly cached, or not at all: the ordered pass reads it
    error_ = errno;
    return Cached::Failed;
}

bool QuietReader::unchangedSinceOpen() const
{
    struct stat now {};
    if (fd_ < 0 || ::fstat(fd_, &now) != 0)
        return false;
    return platform::sameSizeAndTimes(now, opened_);
}

void QuietReader::close()
{
    if (fd_ < 0)
        return;
    if (restoreAccessTime_) {
        // UTIME_OMIT leaves the modification time as it is; only the access time is set back.
        struct timespec times[2] = {accessTime_, {0, UTIME_OMIT}};
        ::futimens(fd_, times);
    }
    ::close(fd_);
    fd_ = -1;
}

int fingerprint(const FileEntry& entry, std::uint32_t prefixLength, char* buffer, std::uint32_t& crc,
                FolderCache* folders)
{
    crc = 0;
    // An empty file has no prefix to fingerprint, so it gets EINVAL and crc stays 0.
    if (entry.size == 0)
        return EINVAL;
    QuietReader reader;
    if (!reader.open(entry, false, folders))
        return reader.error();
    // The prefix is cut to the file: a 3000-byte file with prefixLength 8192 reads and hashes 3000
    // bytes.
    std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(prefixLength, entry.size));
    if (!reader.readAt(0, buffer, length))
        return reader.error();
    crc = crc32Of(buffer, length);
    return 0;
}

int fingerprint(const FileEntry& entry, std::uint32_t prefixLength, std::uint32_t& crc)
{
    std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(prefixLength, entry.size));
    // The buffer is at least one byte even when length is 0; a size-0 entry returns EINVAL before
    // any read.
    std::unique_ptr<char[]> buffer(new char[std::max<std::size_t>(length, 1)]);
    return fingerprint(entry, prefixLength, buffer.get(), crc);
}

namespace {

bool cancelled(const Progress* progress) { return progress && progress->cancelled(); }

// Hashes the open file's bytes in [from, size) through `buffer`; with
// `keepFirst`, the first piece is read into it instead and stays there.
bool hashRange(QuietReader& reader, std::uint64_t from, std::uint64_t size, char* buffer,
               std::size_t bufferSize, const Progress* progress, ContentDigest& digest,
               char* keepFirst = nullptr)
{
    XXH3_state_t state;
    // A state declared on the stack must be initialised with XXH3_INITSTATE before its first
    // reset.
    XXH3_INITSTATE(&state);
    if (XXH3_128bits_reset(&state) != XXH_OK)
        return false;
    // With a 1 MiB buffer and size 10 MiB from 0 there are ten reads; the last piece is shortened
    // by the min below.
    for (std::uint64_t offset = from; offset < size; offset += bufferSize) {
        if (cancelled(progress))
            return false;
        std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(bufferSize, size - offset));
        // Only the first piece goes to keepFirst; the rest reuse buffer.
        char* into = keepFirst && offset == from ? keepFirst : buffer;
        if (!reader.readAt(offset, into, length))
            return false;
        XXH3_128bits_update(&state, into, length);
    }
    XXH128_hash_t hash = XXH3_128bits_digest(&state);
    digest = {hash.low64, hash.high64};
    return true;
}

}  // namespace

bool digestContents(const FileEntry& entry, char* buffer, std::size_t bufferSize,
                    FolderCache* folders, const Progress* progress, ContentDigest& digest)
{
    QuietReader reader;
    // More bytes than the buffer means several pieces, hence the sequential hint.
    if (!reader.open(entry, entry.size > bufferSize, folders))
        return false;
    return hashRange(reader, 0, entry.size, buffer, bufferSize, progress, digest);
}

bool digestFrom(const FileEntry& entry, std::uint64_t from, char* buffer, char* spare, std::size_t bufferSize,
                FolderCache* folders, const Progress* progress, ContentDigest& digest)
{
    // Clamping keeps entry.size - from from wrapping; a start at or past the end hashes nothing.
    from = std::min(from, entry.size);
    // The first piece's length, kept in spare by hashRange and read again once the rest is hashed.
    const std::size_t first = static_cast<std::size_t>(std::min<std::uint64_t>(bufferSize, entry.size - from));
    QuietReader reader;
    if (!reader.open(entry, entry.size - from > bufferSize, folders) ||
        !hashRange(reader, from, entry.size, buffer, bufferSize, progress, digest, spare))
        return false;
    // Read at the start and again at the end: a write that fell on it
    // while the rest was read shows, whatever the times say.
    return reader.readAt(from, buffer, first) && std::memcmp(buffer, spare, first) == 0 &&
           reader.unchangedSinceOpen();
}

void compareWithFirst(const FileEntry& first, const FileEntry* const* others, std::size_t count,
                      char* firstBuffer, char* secondBuffer, std::size_t bufferSize,
                      FolderCache* folders, const Progress* progress, Comparison* outcomes,
                      const PieceRead* afterPiece)
{
    const std::uint64_t size = first.size;
    // One piece fits the buffer; anything larger is read piece by piece.
    const bool sequential = size > bufferSize;
    auto pieceRead = [afterPiece](const FileEntry& file, std::uint64_t offset) {
        if (afterPiece && *afterPiece)
            (*afterPiece)(file, offset);
    };
    QuietReader a;
    bool firstReadable = a.open(first, sequential, folders);
    bool firstHeld = false;
    // A first file that fits is read once into firstBuffer and reused against every other file.
    if (firstReadable && !sequential) {
        firstHeld = a.readAt(0, firstBuffer, size);
        if (firstHeld)
            pieceRead(first, 0);
        // Held in one piece: it must be one version of the file.
        firstHeld = firstHeld && a.unchangedSinceOpen();
        // If the held copy is not one version, every later comparison reports FirstUnreadable.
        firstReadable = firstHeld;
    }
    for (std::size_t k = 0; k < count; ++k) {
        Comparison& outcome = outcomes[k];
        if (cancelled(progress)) {
            outcome = Comparison::Cancelled;
            continue;
        }
        if (!firstReadable) {
            outcome = Comparison::FirstUnreadable;
            continue;
        }
        QuietReader b;
        // The outcome starts as Equal only when the second file opens; the loop runs only while it
        // stays Equal.
        outcome = b.open(*others[k], sequential, folders) ? Comparison::Equal : Comparison::SecondUnreadable;
        for (std::uint64_t offset = 0; outcome == Comparison::Equal && offset < size; offset += bufferSize) {
            if (cancelled(progress)) {
                outcome = Comparison::Cancelled;
                break;
            }
            const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(bufferSize, size - offset));
            // Without a held copy the first file is read again for each other file, piece for
            // piece beside it.
            if (!firstHeld && !a.readAt(offset, firstBuffer, length)) {
                outcome = Comparison::FirstUnreadable;
                firstReadable = false;
                break;
            }
            if (!firstHeld)
                pieceRead(first, offset);
            if (!b.readAt(offset, secondBuffer, length)) {
                outcome = Comparison::SecondUnreadable;
                break;
            }
            pieceRead(*others[k], offset);
            // Different does not break at once, but the loop condition ends the loop before the
            // next piece.
            if (std::memcmp(firstBuffer, secondBuffer, length) != 0)
                outcome = Comparison::Different;
        }
        // Only an all-equal comparison needs the status checks below.
        if (outcome != Comparison::Equal)
            continue;
        // Equal pieces prove nothing when a file changed between them.
        if (!firstHeld && !a.unchangedSinceOpen()) {
            outcome = Comparison::FirstUnreadable;
            firstReadable = false;
        } else if (!b.unchangedSinceOpen()) {
            outcome = Comparison::SecondUnreadable;
        }
    }
}

}  // namespace dw
