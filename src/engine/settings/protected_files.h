#pragma once

#include <cstdint>
#include <string_view>

namespace dw {

// The high security level's filter: true for a file a search leaves out and
// a session load does not list: a protected extension after the last dot of
// the file's name (any case; "telecom" and ".bashrc" have none), shared
// objects, kernel modules, system files. Looks at the path and attributes only.
bool isProtectedFile(std::string_view path, std::uint8_t attributes);

}  // namespace dw
