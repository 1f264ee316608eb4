#pragma once

#include <cstdint>
#include <string_view>

namespace dw {

// The kind of a file as the space map colours it, judged by its name alone
// (the walk never opens a file to look inside).
enum class SpaceFileKind : std::uint8_t {
    Other = 0,
    Images,
    Video,
    Audio,
    Documents,
    Archives,
    Programs,  // executables, shared libraries, packages' code
};
inline constexpr std::size_t kSpaceFileKindCount = 7;

// The kind of the file called `name` by its extension (case-insensitive);
// `executable` (any execute bit) makes a file without a known extension a
// program. Pure: reads nothing.
SpaceFileKind spaceFileKindOf(std::string_view name, bool executable = false);

}  // namespace dw
