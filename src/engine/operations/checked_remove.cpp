#include "engine/operations/checked_remove.h"

#include "engine/operations/freed_space.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>

namespace dw {

namespace {

bool sameEntry(const struct stat& now, const struct stat& expected)
{
    return now.st_dev == expected.st_dev && now.st_ino == expected.st_ino &&
           (now.st_mode & S_IFMT) == (expected.st_mode & S_IFMT);
}

bool sameTime(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Size and modification time; the change time too while the entry still has
// its own name (a rename sets it) and no other: removing another hard link
// of the file sets it as well.
bool sameState(const struct stat& now, const struct stat& expected, bool withChangeTime)
{
    const bool oneName = now.st_nlink == 1 && expected.st_nlink == 1;
    return now.st_size == expected.st_size && sameTime(now.st_mtim, expected.st_mtim) &&
           (!withChangeTime || !oneName || sameTime(now.st_ctim, expected.st_ctim));
}

PrivateRenameWatch& privateRenameWatch()
{
    static PrivateRenameWatch watch;
    return watch;
}

// The decimal number at the start of `text`, which it then drops with one
// `separator` after it (none when `separator` is 0); false when there is none.
template <typename Number>
bool takeNumber(std::string_view& text, Number& value, char separator)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data())
        return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    if (separator == 0)
        return text.empty();
    if (text.empty() || text.front() != separator)
        return false;
    text.remove_prefix(1);
    return true;
}

}  // namespace

void watchPrivateRenameForTests(PrivateRenameWatch watch) { privateRenameWatch() = std::move(watch); }

std::string privateNameFor(ino_t inode)
{
    return privateName() + "-" + std::to_string(static_cast<std::uint64_t>(inode));
}

std::optional<PrivateNameParts> privateNameParts(std::string_view name)
{
    const std::string_view prefix = kPrivateNamePrefix;
    if (name.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    name.remove_prefix(prefix.size());
    PrivateNameParts parts;
    unsigned counter = 0;
    std::uint64_t inode = 0;
    if (!takeNumber(name, parts.pid, '-') || !takeNumber(name, counter, '-') || !takeNumber(name, inode, 0) ||
        parts.pid <= 0)
        return std::nullopt;
    parts.inode = static_cast<ino_t>(inode);
    return parts;
}

std::string privateName()
{
    static std::atomic<unsigned> counter{0};
    char name[64];
    std::snprintf(name, sizeof name, "%s%d-%u", kPrivateNamePrefix, static_cast<int>(::getpid()),
                  counter.fetch_add(1));
    return name;
}

Removal removeChecked(int folderFd, const std::string& name, const struct stat& expected,
                      bool unchanged, std::uint64_t* freed)
{
    auto removed = [freed](const struct stat& last) {
        if (freed)
            *freed += bytesFreedByRemoving(last);
        return Removal::Removed;
    };
    struct stat now {};
    if (::fstatat(folderFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Removal::Gone : Removal::Failed;
    if (!sameEntry(now, expected) || (unchanged && !sameState(now, expected, true)))
        return Removal::Changed;
    if (S_ISDIR(expected.st_mode)) {
        // A folder is never renamed aside to be tried: one that gained a file
        // would vanish from its name meanwhile, failing whoever saves into it.
        // The kernel removes only an empty folder, so the checked name goes
        // directly; what could be swapped in at that moment holds nothing.
        if (::unlinkat(folderFd, name.c_str(), AT_REMOVEDIR) == 0)
            return removed(now);
        return errno == ENOENT ? Removal::Gone : Removal::Failed;
    }
    const std::string hidden = privateNameFor(expected.st_ino);
    if (::renameat2(folderFd, name.c_str(), folderFd, hidden.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == ENOENT)
            return Removal::Gone;
        if (errno != EINVAL)
            return Removal::Failed;
        // No RENAME_NOREPLACE on this file system: the check above is the latest we have.
        if (::unlinkat(folderFd, name.c_str(), 0) == 0)
            return removed(now);
        return errno == ENOENT ? Removal::Gone : Removal::Failed;
    }
    if (const PrivateRenameWatch& watch = privateRenameWatch())
        watch(folderFd, hidden);
    Removal result = Removal::Changed;
    if (::fstatat(folderFd, hidden.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        sameEntry(now, expected) && (!unchanged || sameState(now, expected, false))) {
        if (::unlinkat(folderFd, hidden.c_str(), 0) == 0)
            return removed(now);
        result = Removal::Failed;
    }
    // Whatever the private name holds goes back under its own name. Should
    // that name have been taken meanwhile, it stays under the private name:
    // hidden, but whole.
    (void)::renameat2(folderFd, hidden.c_str(), folderFd, name.c_str(), RENAME_NOREPLACE);
    return result;
}

}  // namespace dw
