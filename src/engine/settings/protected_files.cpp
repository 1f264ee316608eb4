/*
 * Decides whether a file is protected from its name and attribute bits alone: the System
 * attribute, a case-insensitive match of the extension against a fixed upper-case list, a ".ko"
 * ending, or a shared-object name.
 */
#include "engine/settings/protected_files.h"

#include "engine/search/file_entry.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace dw {

namespace {

// The extension after the last dot of `name`, without the dot; "" when the
// name has no dot, or only the leading one of a dot-file such as ".bashrc".
std::string_view extensionOfName(std::string_view name)
{
    // rfind takes the last dot, so "a.tar.gz" yields "gz"; a dot at index 0 starts a hidden name,
    // not an extension.
    auto dot = name.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? std::string_view() : name.substr(dot + 1);
}

bool equalsIgnoringCase(std::string_view text, std::string_view upper)
{
    // The size test comes first so std::equal never reads past `upper`; an empty extension matches
    // nothing, since every listed entry has three letters.
    return text.size() == upper.size() && std::equal(text.begin(), text.end(), upper.begin(), [](char a, char b) {
               return std::toupper(static_cast<unsigned char>(a)) == b;
           });
}

// libfoo.so, libfoo.so.6, libfoo.so.1.2.3
bool isSharedObject(std::string_view name)
{
    auto so = name.find(".so");
    // so > 0 keeps a name that begins with ".so" from counting, and each later ".so" is tried in
    // turn, so "x.sound.so" passes on its second one.
    while (so != std::string_view::npos && so > 0) {
        std::string_view rest = name.substr(so + 3);
        if (rest.empty() || (rest.front() == '.' && rest.size() > 1 &&
                             std::all_of(rest.begin(), rest.end(), [](char c) {
                                 return c == '.' || (c >= '0' && c <= '9');
                             })))
            return true;
        so = name.find(".so", so + 1);
    }
    return false;
}

}  // namespace

bool isProtectedFile(std::string_view path, std::uint8_t attributes)
{
    static constexpr std::array<std::string_view, 18> kProtectedExtensions = {
        "EXE", "DLL", "VXD", "OCX", "DAT", "COM", "BAT", "TLB", "CPL",
        "CPX", "INF", "NLS", "DRV", "MSC", "SYS", "CAT", "CAB", "MSI"};
    if (attributes & attr::System)
        return true;
    const std::string_view name = fileNameOf(path);
    const std::string_view extension = extensionOfName(name);
    for (std::string_view protectedExtension : kProtectedExtensions)
        if (equalsIgnoringCase(extension, protectedExtension))
            return true;
    // Needs a character before ".ko", so a name that is only ".ko" is not protected.
    if (name.size() > 3 && name.substr(name.size() - 3) == ".ko")
        return true;
    return isSharedObject(name);
}

}  // namespace dw
