#include "engine/operations/freed_space.h"

namespace dw {

std::uint64_t bytesFreedByRemoving(const struct stat& removed)
{
    // A folder's link count is 2 and more (its "." and its subfolders' "..").
    if (!S_ISDIR(removed.st_mode) && removed.st_nlink != 1)
        return 0;
    return static_cast<std::uint64_t>(removed.st_blocks) * 512u;
}

}  // namespace dw
