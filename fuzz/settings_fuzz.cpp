// A settings file as the user might have edited it: read through QSettings
// into SearchSettings, whose masks are split and compiled to wildcards;
// what was read must then survive a save and a second load unchanged.

#include "engine/settings/search_settings.h"
#include "engine/settings/wildcard.h"
#include "fuzz_files.h"
#include "platform/qsettings_store.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <tuple>

namespace {

// Every mask matches its own text taken as a name, and "*" matches any name.
void checkPattern(const std::string& pattern)
{
    const std::u32string mask = dw::wildcardCodePoints(pattern, true);
    if (!dw::wildcardMatch(mask, mask))
        std::abort();
    if (!dw::wildcardMatch(dw::wildcardName(pattern, true), U"*"))
        std::abort();
    dw::wildcardMatch(dw::wildcardName("report.tmp", true), mask);
}

auto fields(const dw::SearchSettings& s)
{
    const dw::ListAppearance& v = s.view;
    return std::tie(s.fundDuplicatesMode, s.duplicatesExcludeDirs, s.findFiles, s.bySize, s.lessThen,
                    s.size, s.masks, s.maskExcludeDirs, s.patterns, s.byDays, s.days, s.months,
                    s.oldExcludeDirs, v.bkColor, v.sysColor, v.readOnlyColor, v.hiddenColor,
                    v.duplicatesColor, v.defaultColor, v.compressedColor, v.archiveColor,
                    v.autoArrange, s.useSystemDiskOperations, s.removeToRecycleBin, s.priority,
                    s.securityLevel);
}

dw::SearchSettings loaded(const std::string& path)
{
    auto store = dw::platform::QSettingsStore::fromIniFile(path);
    dw::SearchSettings settings;
    settings.load(store);
    return settings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // "@Variant(...)" values are Qt's own serialised objects, which QSettings
    // decodes with QDataStream before any code of ours sees them; a crafted
    // one can make Qt allocate gigabytes. That decoder is Qt's to fuzz.
    if (std::string_view(reinterpret_cast<const char*>(data), size).find("@Variant(") != std::string_view::npos)
        return 0;
    // Fixed names: QSettings keeps every file it has seen in a cache, so new
    // names would pile up (and make each run look like a leak). A store with
    // nothing to write reads its file afresh; the saved file is removed
    // first so that the save cannot merge with the previous input's.
    static const std::string path = dwfuzz::scratchFolder() + "settings.ini";
    static const std::string savedPath = dwfuzz::scratchFolder() + "saved.ini";
    dwfuzz::writeFile(path, data, size);
    std::remove(savedPath.c_str());

    dw::SearchSettings settings = loaded(path);
    for (const std::string& pattern : settings.patterns)
        checkPattern(pattern);
    {
        auto store = dw::platform::QSettingsStore::fromIniFile(savedPath);
        settings.save(store);
    }
    if (fields(loaded(savedPath)) != fields(settings))
        std::abort();
    return 0;
}
