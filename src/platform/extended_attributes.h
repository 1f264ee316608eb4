#pragma once

// Extended attributes of an open file: ACLs (system.posix_acl_access),
// capabilities, security labels and the user's own user.* attributes.

namespace dw::platform {

// True when the open files `a` and `b` carry the same extended attributes:
// the same names, each with the same value, as far as this process may list
// them (trusted.* only with CAP_SYS_ADMIN, for both alike). A file system
// without extended attributes has none. False when either list cannot be
// read whole. Never changes either file.
bool sameExtendedAttributes(int a, int b);

}  // namespace dw::platform
