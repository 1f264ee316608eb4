#pragma once

#include <sys/types.h>

#include <string>

namespace dw {

// `folder` with every link, "." and ".." in it resolved, when it names an
// existing folder of `user` and, if `folder` itself is a link, that link is
// the user's or root's; otherwise `folder` as given. The emptying that
// follows refuses any link on the way, so one's own Trash or temporary
// folder reached through a link (a linked home, ~/.cache, TMPDIR) is worked
// on at its real place, and a link to another account's folder never is.
// Reads only.
std::string resolvedOwnFolder(const std::string& folder, uid_t user);

}  // namespace dw
