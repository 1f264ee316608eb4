#include "engine/settings/protected_files.h"

#include "engine/search/file_entry.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

namespace dw {

bool isProtectedFile(std::string_view path, std::uint8_t attributes)
{
    static constexpr std::array<const char*, 18> kProtectedEndings = {
        "EXE", "DLL", "VXD", "OCX", "DAT", "COM", "BAT", "TLB", "CPL",
        "CPX", "INF", "NLS", "DRV", "MSC", "SYS", "CAT", "CAB", "MSI"};
    if (attributes & attr::System)
        return true;
    if (path.size() >= 3) {
        char tail[4] = {};
        for (int i = 0; i < 3; ++i)
            tail[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(path[path.size() - 3 + i])));
        for (const char* ending : kProtectedEndings)
            if (std::strcmp(tail, ending) == 0)
                return true;
    }
    std::string_view name = fileNameOf(path);
    if (name.size() > 3 && name.substr(name.size() - 3) == ".ko")
        return true;
    // libfoo.so, libfoo.so.6, libfoo.so.1.2.3
    auto so = name.find(".so");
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

}  // namespace dw
