/*
 * Finds a file operation's source again and checks that it is still the file the operation was
 * meant for. An identity is built from a search row or an lstat, and provedAs or unchangedSince
 * can add the size and times the file had. matches tests a fresh lstat against it: the recorded
 * state first, then device and inode, and only when those are unknown the type and size.
 * findSource opens the parent folder without following links, lstats the leaf through that handle,
 * and reduces the outcome to Found, Gone or Refused.
 */
#include "engine/operations/source_check.h"

#include "platform/file_status.h"

#include <fcntl.h>

#include <cerrno>

namespace dw {

SourceIdentity SourceIdentity::of(const ResultRow& row)
{
    SourceIdentity identity;
    identity.device = row.device;
    identity.inode = row.inode;
    identity.typeKnown = true;
    identity.folder = row.isFolder();
    identity.size = row.size;
    return identity;
}

SourceIdentity SourceIdentity::of(const struct stat& st)
{
    SourceIdentity identity;
    identity.device = st.st_dev;
    identity.inode = st.st_ino;
    identity.typeKnown = true;
    identity.folder = S_ISDIR(st.st_mode);
    // A folder's size stays 0; matches compares it only when a recorded state is added later.
    identity.size = identity.folder ? 0 : static_cast<std::uint64_t>(st.st_size);
    return identity;
}

SourceIdentity SourceIdentity::provedAs(const struct stat& proved) const
{
    SourceIdentity identity = *this;
    identity.stateKnown = true;
    identity.changeTimeCounts = true;
    // This replaces the size that of() gave, so the state check compares against the proved size.
    identity.size = static_cast<std::uint64_t>(proved.st_size);
    identity.modifyNs = platform::toNanoseconds(proved.st_mtim);
    identity.changeNs = platform::toNanoseconds(proved.st_ctim);
    return identity;
}

SourceIdentity SourceIdentity::unchangedSince(const ResultRow& row, const struct stat& found)
{
    SourceIdentity identity = of(row);
    identity.stateKnown = true;
    identity.modifyNs = row.modifyNs;
    identity.changeNs = row.changeNs;
    // A file with two names gets false here, because removing its other name moves its change time
    // while the contents stay the same.
    identity.changeTimeCounts = found.st_nlink == 1;
    return identity;
}

bool SourceIdentity::matches(const struct stat& st) const
{
    // The recorded state is checked before anything else, so a file with the right device and
    // inode but a new size or modification time is refused.
    if (stateKnown && (static_cast<std::uint64_t>(st.st_size) != size || platform::toNanoseconds(st.st_mtim) != modifyNs ||
                       (changeTimeCounts && platform::toNanoseconds(st.st_ctim) != changeNs)))
        return false;
    // When device or inode is known, those two alone decide, and type and size are not compared.
    if (device != 0 || inode != 0)
        return static_cast<std::uint64_t>(st.st_dev) == device &&
               static_cast<std::uint64_t>(st.st_ino) == inode;
    // With nothing recorded, any entry under the name matches.
    if (!typeKnown)
        return true;
    if (S_ISDIR(st.st_mode) != folder)
        return false;
    // Folder sizes are never compared; for a file recorded at 4096 bytes, an lstat showing 4097
    // fails.
    return folder || static_cast<std::uint64_t>(st.st_size) == size;
}

SourceState findSource(const std::string& path, const SourceIdentity& expected,
                       SourceEntry& entry)
{
    // The root is always refused, even though it is clean and absolute.
    if (!platform::isCleanAbsolutePath(path) || path == "/")
        return SourceState::Refused;
    platform::ParentAndLeaf found = platform::openParentNoFollow(path);
    // Only ENOENT while reaching the parent means Gone; any other failure there is Refused.
    if (!found.parent.valid())
        return found.error == ENOENT ? SourceState::Gone : SourceState::Refused;
    entry.folder = std::move(found.parent);
    entry.name = std::move(found.leaf);
    // AT_SYMLINK_NOFOLLOW makes a link at the leaf describe itself, and the entry keeps the folder
    // handle so a caller can act relative to it.
    if (::fstatat(entry.folder.get(), entry.name.c_str(), &entry.st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? SourceState::Gone : SourceState::Refused;
    return expected.matches(entry.st) ? SourceState::Found : SourceState::Refused;
}

}  // namespace dw
