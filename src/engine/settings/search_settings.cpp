/*
 * Loads and saves every search preference through a SettingsStore, section by section, and derives
 * the flat sorted pattern list from the named masks. Numbered lists are stored as Prefix0,
 * Prefix1, ... and read until the first missing index, so save deletes each list's section before
 * writing it. Colours pass through a sentinel so that a theme-following colour survives a round
 * trip. Until save records that the first run is over, every load puts the first-run defaults in
 * front of the stored lists.
 */
#include "engine/settings/search_settings.h"

#include "engine/texts.h"

#include <QString>

#include <algorithm>
#include <iterator>
#include <utility>

namespace dw {

namespace {

constexpr const char* General = "General";
constexpr const char* FindDuplicates = "FindDuplicates";
constexpr const char* FindEmpty = "FindEmpty";
constexpr const char* FindMask = "FindMask";
constexpr const char* FindOld = "FindOld";
constexpr const char* View = "View";
constexpr const char* Global = "Global";

// Prefixes of numbered keys; ExcludeDir appears in three sections, each holding its own list.
constexpr const char* ExcludeDir = "ExcludeDir";
constexpr const char* Mask = "Mask";
constexpr const char* KeepDir = "KeepDir";

// A numbered list ends at the first missing index or at an entry that is
// exactly this text.
constexpr const char* ListEnd = "EMPTY";

std::string numbered(const char* prefix, std::size_t index)
{
    // numbered("Mask", 2) gives "Mask2".
    return prefix + std::to_string(index);
}

std::vector<std::string> readList(SettingsStore& store, const char* section, const char* prefix)
{
    std::vector<std::string> list;
    for (std::size_t i = 0;; ++i) {
        // With ListEnd as the fallback, a missing key and a stored "EMPTY" both end the list, so
        // an entry whose text is exactly "EMPTY" is not read back.
        std::string value = store.readString(section, numbered(prefix, i), ListEnd);
        if (value == ListEnd)
            break;
        list.push_back(std::move(value));
    }
    return list;
}

void writeList(SettingsStore& store, const char* section, const char* prefix,
               const std::vector<std::string>& list)
{
    // Writes only indexes 0 to size-1; higher indexes left from a longer list would be read back,
    // which is why save deletes the section first.
    for (std::size_t i = 0; i < list.size(); ++i)
        store.writeString(section, numbered(prefix, i), list[i]);
}

bool readBool(SettingsStore& store, const char* section, const char* name, bool fallback)
{
    // Any nonzero stored number reads as true, not only 1.
    return store.readInt(section, name, fallback ? 1 : 0) != 0;
}

int readClamped(SettingsStore& store, const char* section, const char* name, int fallback,
                int low, int high)
{
    // A stored value outside [low, high] is pulled to the nearer end, e.g. Priority 7 becomes 2.
    return std::clamp(store.readInt(section, name, fallback), low, high);
}

// Colours are 0x00BBGGRR; a stray high byte would be taken for alpha by the lists.
// How a colour that follows the theme is stored: no colour value can be negative.
constexpr int kStoredThemeColour = -1;

Colour readColour(SettingsStore& store, const char* name, Colour fallback)
{
    // A theme-following fallback is passed to the store as -1 as well, so an absent key comes back
    // as kThemeColour.
    const int stored = store.readInt(View, name, fallback == kThemeColour ? kStoredThemeColour
                                                                          : static_cast<int>(fallback));
    // Only the low 24 bits are kept, so a stored 0x12345678 reads as 0x345678.
    return stored == kStoredThemeColour ? kThemeColour : static_cast<Colour>(stored) & 0xFFFFFFu;
}

void writeColour(SettingsStore& store, const char* name, Colour value)
{
    // The high byte is masked on the way out too, so whatever a caller left there is never stored.
    store.writeInt(View, name, value == kThemeColour ? kStoredThemeColour : static_cast<int>(value & 0xFFFFFFu));
}

void prepend(std::vector<std::string>& list, const std::vector<std::string>& head)
{
    // Inserts `head` before the stored entries, keeping its own order.
    list.insert(list.begin(), head.begin(), head.end());
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

void appendTrimmed(std::vector<std::string>& out, const std::string& token)
{
    auto first = std::find_if_not(token.begin(), token.end(), isBlank);
    // base() turns the reverse position into one just past the last non-blank; for an all-blank
    // token first is end and last is begin, so nothing is added.
    auto last = std::find_if_not(token.rbegin(), token.rend(), isBlank).base();
    if (first < last)
        out.emplace_back(first, last);
}

}  // namespace

// For `*.tmp; "a;b" ;*.bak` the result is "*.tmp", "a;b", "*.bak": the quotes are dropped, the ';'
// between them is kept and the spaces around each token are trimmed.
std::vector<std::string> splitMaskPatterns(const std::string& text)
{
    std::vector<std::string> patterns;
    std::string token;
    // Switches on each unpaired '"'; while it is set, ';' is kept as text.
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"') {
            if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
                // A doubled quote is a literal one and closes the quoted part.
                token += '"';
                ++i;
                quoted = false;
            } else {
                quoted = !quoted;
            }
        } else if (c == ';' && !quoted) {
            appendTrimmed(patterns, token);
            token.clear();
        } else {
            token += c;
        }
    }
    // The last token has no ';' after it, so it is added here; an unclosed quote simply runs to
    // the end of the text.
    appendTrimmed(patterns, token);
    return patterns;
}

std::vector<std::string> firstRunDuplicateExclusions()
{
    // Prepended on each load until the first save, which then stores them with the rest of the
    // list.
    return {"/usr/", "/etc/"};
}

void SearchSettings::rebuildPatterns()
{
    patterns.clear();
    for (const std::string& mask : masks) {
        auto tab = mask.find('\t');
        // A mask without a tab is split as patterns throughout, its whole text included.
        auto found = splitMaskPatterns(tab == std::string::npos ? mask : mask.substr(tab + 1));
        std::move(found.begin(), found.end(), std::back_inserter(patterns));
    }

    // Case folding through Qt so that Cyrillic names sort like Latin ones;
    // the sort is stable so equal patterns keep their mask order.
    std::vector<std::pair<QString, std::string>> keyed;
    keyed.reserve(patterns.size());
    // Each pattern is paired with its QString so the comparator does not convert on every call;
    // the std::string is moved into the pair and moved back below.
    for (std::string& pattern : patterns)
        keyed.emplace_back(QString::fromStdString(pattern), std::move(pattern));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return QString::compare(a.first, b.first, Qt::CaseInsensitive) < 0;
    });
    // The moves above left `patterns` holding emptied strings, so it is cleared and refilled in
    // sorted order.
    patterns.clear();
    for (auto& entry : keyed)
        patterns.push_back(std::move(entry.second));
}

void SearchSettings::load(SettingsStore& store)
{
    // FirstTime stays 1 until the first save, so every start before that
    // offers the defaults again without touching the stored lists.
    const bool firstRun = store.readInt(General, "FirstTime", 1) != 0;

    fundDuplicatesMode = store.readInt(FindDuplicates, "FundDuplicatesMode", 1);
    duplicatesExcludeDirs = readList(store, FindDuplicates, ExcludeDir);
    // The defaults go in front of what is stored; as FirstTime is still 1, the stored list has
    // never been saved with them.
    if (firstRun)
        prepend(duplicatesExcludeDirs, firstRunDuplicateExclusions());
    keepInDirs = readList(store, FindDuplicates, KeepDir);
    findDuplicateFolders = readBool(store, FindDuplicates, "Folders", false);
    readAgainWholeKb = readClamped(store, FindDuplicates, "ReadAgainWholeKb", 1024, 0, kMaxReadAgainWholeKb);

    findFiles = readBool(store, FindEmpty, "FindFiles", true);
    findEmptyFolders = readBool(store, FindEmpty, "FindFolders", false);
    bySize = readBool(store, FindEmpty, "BySize", true);
    // Any nonzero stored value becomes 1, so the field keeps to its two meanings.
    lessThen = store.readInt(FindEmpty, "LessThen", 1) == 0 ? 0 : 1;
    size = static_cast<std::uint32_t>(store.readInt(FindEmpty, "Size", 1));

    masks = readList(store, FindMask, Mask);
    maskExcludeDirs = readList(store, FindMask, ExcludeDir);
    // Added before rebuildPatterns, so the default masks' patterns reach `patterns` as well.
    if (firstRun)
        prepend(masks, {text::CppIntermediateMask, text::TempFilesMask});
    rebuildPatterns();

    byDays = readBool(store, FindOld, "ByDays", false);
    // Kept as stored: the preferences page limits only what its arrows
    // offer, and a limit typed there or written by hand is the user's.
    days = store.readInt(FindOld, "Days", 0);
    months = store.readInt(FindOld, "Months", 1);
    oldExcludeDirs = readList(store, FindOld, ExcludeDir);

    // Each fallback equals the ListAppearance default for that field, so an absent key leaves the
    // field as a fresh struct has it.
    view.bkColor = readColour(store, "BkColor", kThemeColour);
    view.sysColor = readColour(store, "SysColor", 0x0000FF);
    view.readOnlyColor = readColour(store, "ReadOnlyColor", 0x0000FF);
    view.hiddenColor = readColour(store, "HiddenColor", kThemeColour);
    view.duplicatesColor = readColour(store, "DuplicatesColor", 0x8E8E8E);
    view.defaultColor = readColour(store, "DefaultColor", kThemeColour);
    view.compressedColor = readColour(store, "CompressedColor", 0xFF0000);
    view.archiveColor = readColour(store, "ArchiveColor", kThemeColour);
    view.autoArrange = readBool(store, View, "AutoArrange", true);

    useSystemDiskOperations = readBool(store, Global, "UseSystemDiskOperations", true);
    removeToRecycleBin = readBool(store, Global, "RemoveToRecycleBin", true);
    priority = readClamped(store, Global, "Priority", 1, 0, 2);
    // Anything but an explicit 0 keeps the protective level.
    securityLevel = store.readInt(Global, "SecurityLevel", 1) == 0 ? 0 : 1;
    useCache = readBool(store, Global, "UseCache", true);
    searchHidden = readBool(store, Global, "SearchHidden", false);
}

void SearchSettings::save(SettingsStore& store)
{
    // Once 0 is stored, later loads add no first-run defaults.
    store.writeInt(General, "FirstTime", 0);

    // Sections are deleted before writing so that no stale list index survives.
    store.deleteSection(FindDuplicates);
    store.writeInt(FindDuplicates, "FundDuplicatesMode", fundDuplicatesMode);
    writeList(store, FindDuplicates, ExcludeDir, duplicatesExcludeDirs);
    writeList(store, FindDuplicates, KeepDir, keepInDirs);
    store.writeInt(FindDuplicates, "Folders", findDuplicateFolders ? 1 : 0);
    store.writeInt(FindDuplicates, "ReadAgainWholeKb", readAgainWholeKb);

    store.deleteSection(FindEmpty);
    store.writeInt(FindEmpty, "FindFiles", findFiles ? 1 : 0);
    store.writeInt(FindEmpty, "FindFolders", findEmptyFolders ? 1 : 0);
    store.writeInt(FindEmpty, "BySize", bySize ? 1 : 0);
    store.writeInt(FindEmpty, "LessThen", lessThen);
    store.writeInt(FindEmpty, "Size", static_cast<int>(size));

    store.deleteSection(FindMask);
    writeList(store, FindMask, Mask, masks);
    // Rebuilt here too, so `patterns` matches the masks just written even when they were edited
    // after load.
    rebuildPatterns();
    writeList(store, FindMask, ExcludeDir, maskExcludeDirs);

    store.deleteSection(FindOld);
    store.writeInt(FindOld, "ByDays", byDays ? 1 : 0);
    store.writeInt(FindOld, "Days", days);
    store.writeInt(FindOld, "Months", months);
    writeList(store, FindOld, ExcludeDir, oldExcludeDirs);

    // The View section is not deleted: it holds only fixed key names, so each write replaces its
    // own value.
    writeColour(store, "BkColor", view.bkColor);
    writeColour(store, "SysColor", view.sysColor);
    writeColour(store, "ReadOnlyColor", view.readOnlyColor);
    writeColour(store, "HiddenColor", view.hiddenColor);
    writeColour(store, "DuplicatesColor", view.duplicatesColor);
    writeColour(store, "DefaultColor", view.defaultColor);
    writeColour(store, "CompressedColor", view.compressedColor);
    writeColour(store, "ArchiveColor", view.archiveColor);
    store.writeInt(View, "AutoArrange", view.autoArrange ? 1 : 0);

    store.deleteSection(Global);
    store.writeInt(Global, "UseSystemDiskOperations", useSystemDiskOperations ? 1 : 0);
    store.writeInt(Global, "RemoveToRecycleBin", removeToRecycleBin ? 1 : 0);
    store.writeInt(Global, "Priority", priority);
    store.writeInt(Global, "SecurityLevel", securityLevel);
    store.writeInt(Global, "UseCache", useCache ? 1 : 0);
    store.writeInt(Global, "SearchHidden", searchHidden ? 1 : 0);

    // Called once, after every section has been written.
    store.flush();
}

}  // namespace dw
