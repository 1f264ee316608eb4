/*
 * Resolves a user's own folder to its real path, falling back to the path as given when it is
 * relative, missing, another account's link, or does not resolve to a folder owned by `user`.
 */
#include "engine/tools/own_folders.h"

#include <sys/stat.h>

#include <cstdlib>

namespace dw {

std::string resolvedOwnFolder(const std::string& folder, uid_t user)
{
    if (folder.empty() || folder[0] != '/')
        return folder;
    struct stat named {};
    if (::lstat(folder.c_str(), &named) != 0)
        return folder;
    if (S_ISLNK(named.st_mode) && named.st_uid != user && named.st_uid != 0)
        return folder;  // someone else's link: not followed
    char* real = ::realpath(folder.c_str(), nullptr);
    if (!real)
        return folder;
    const std::string resolved(real);
    std::free(real);
    struct stat st {};
    // The resolved path must itself be a real folder of `user`, not merely reached through an
    // accepted link.
    if (::lstat(resolved.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != user)
        return folder;
    return resolved;
}

}  // namespace dw
