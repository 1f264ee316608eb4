// A desktop entry file as a package, a Flatpak, a Snap or the user may have
// written it: parsed, hidden through a user override, and parsed again.
// The same bytes also go through the reader of `dpkg -S` output.

#include "engine/tools/installed_programs.h"
#include "fuzz_files.h"
#include "platform/desktop_entries.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <tuple>

namespace {

auto shownKeys(const dw::platform::DesktopEntry& e)
{
    return std::tie(e.name, e.russianName, e.noDisplay, e.flatpakId, e.snapName);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    dw::platform::DesktopEntry entry = dw::platform::parseDesktopEntry(text);

    // The override must hide the program and change nothing else it shows.
    static const std::string folder = dwfuzz::scratchFolder();
    static const dw::platform::ApplicationFolders folders{folder + "user", {folder + "system"}};
    entry.id = "org.example.Fuzz.desktop";
    entry.path = folder + "entry.desktop";
    dwfuzz::writeFile(entry.path, data, size);
    if (!dw::platform::writeHiddenOverride(entry, folders))
        std::abort();
    const std::string overridePath = dw::platform::userEntryPath(entry.id, folders);
    dw::platform::DesktopEntry hidden;
    {
        std::FILE* file = std::fopen(overridePath.c_str(), "rb");
        if (!file)
            std::abort();
        std::string written;
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            written.append(buffer, n);
        std::fclose(file);
        hidden = dw::platform::parseDesktopEntry(written);
    }
    if (!hidden.hidden || shownKeys(hidden) != shownKeys(entry))
        std::abort();

    dw::packagesFromDpkgOutput(text, {"/usr/share/applications/org.example.Fuzz.desktop", entry.name});
    return 0;
}
