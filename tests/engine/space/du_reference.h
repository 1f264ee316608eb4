#pragma once

// What `du` itself says about a folder, for comparing the space map with it.

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace dwtest {

// Runs `du ARGS -x FOLDER` and returns path -> bytes of each line (paths as
// du prints them); empty when du could not run.
inline std::map<std::string, std::uint64_t> duSizes(const std::string& folder, const std::string& args)
{
    std::map<std::string, std::uint64_t> sizes;
    const std::string command = "du -x " + args + " '" + folder + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return sizes;
    char line[8192];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        const std::size_t tab = text.find('\t');
        if (tab != std::string::npos)
            sizes[text.substr(tab + 1)] = std::stoull(text.substr(0, tab));
    }
    ::pclose(pipe);
    return sizes;
}

}  // namespace dwtest
