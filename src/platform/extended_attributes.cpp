#include "platform/extended_attributes.h"

#include <sys/types.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dw::platform {

namespace {

using Attributes = std::vector<std::pair<std::string, std::string>>;

// Calls `read(buffer, size)` (flistxattr or fgetxattr) until one answer
// fits: the list or value may grow between asking its size and reading it.
template <typename Read>
std::optional<std::string> readGrowing(Read read)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t size = read(nullptr, 0);
        if (size < 0)
            return std::nullopt;
        std::string buffer(static_cast<std::size_t>(size), '\0');
        if (size == 0)
            return buffer;
        const ssize_t got = read(buffer.data(), buffer.size());
        if (got >= 0) {
            buffer.resize(static_cast<std::size_t>(got));
            return buffer;
        }
        if (errno != ERANGE)
            return std::nullopt;
    }
    return std::nullopt;
}

// Every attribute of the open file, sorted by name; nullopt when unreadable.
std::optional<Attributes> attributesOf(int fd)
{
    const auto names = readGrowing([fd](char* buffer, std::size_t size) { return ::flistxattr(fd, buffer, size); });
    if (!names)
        return errno == ENOTSUP ? std::optional<Attributes>(Attributes{}) : std::nullopt;
    Attributes attributes;
    for (std::size_t at = 0; at < names->size();) {
        const std::size_t end = names->find('\0', at);
        std::string name = names->substr(at, end - at);
        at = end == std::string::npos ? names->size() : end + 1;
        if (name.empty())
            continue;
        auto value = readGrowing([fd, &name](char* buffer, std::size_t size) {
            return ::fgetxattr(fd, name.c_str(), buffer, size);
        });
        if (!value)
            return std::nullopt;  // gone or unreadable meanwhile: nothing to rely on
        attributes.emplace_back(std::move(name), std::move(*value));
    }
    std::sort(attributes.begin(), attributes.end());
    return attributes;
}

}  // namespace

bool sameExtendedAttributes(int a, int b)
{
    const auto first = attributesOf(a);
    if (!first)
        return false;
    const auto second = attributesOf(b);
    return second && *first == *second;
}

}  // namespace dw::platform
