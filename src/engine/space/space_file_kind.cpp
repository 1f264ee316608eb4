/*
 * Sorts a file into a space-map kind by its name: a versioned shared-library name first, then its
 * lower-cased extension, found by binary search in a sorted constant table, and last the
 * executable flag. The table's order is checked at compile time, so a row out of place stops the
 * build instead of making lookups miss.
 */
#include "engine/space/space_file_kind.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace dw {

namespace {

struct KindOfExtension {
    // A string_view, so the whole table can be built as a constant.
    std::string_view extension;
    SpaceFileKind kind;
};

// Sorted by extension for a binary search.
constexpr auto kExtensions = [] {
    using K = SpaceFileKind;
    // The declared size must equal the number of rows: extra rows do not compile, and spare slots
    // would hold empty extensions at the end, which the sortedness check below rejects.
    std::array<KindOfExtension, 84> table{{
        {"7z", K::Archives},    {"a", K::Programs},       {"aac", K::Audio},      {"ai", K::Images},
        {"aif", K::Audio},      {"apk", K::Archives},     {"appimage", K::Programs}, {"avi", K::Video},
        {"avif", K::Images},    {"bin", K::Programs},     {"bmp", K::Images},     {"bz2", K::Archives},
        {"cab", K::Archives},   {"cr2", K::Images},       {"csv", K::Documents},  {"deb", K::Archives},
        {"djvu", K::Documents}, {"dll", K::Programs},     {"dmg", K::Archives},   {"doc", K::Documents},
        {"docx", K::Documents}, {"epub", K::Documents},   {"exe", K::Programs},   {"fb2", K::Documents},
        {"flac", K::Audio},     {"flv", K::Video},        {"gif", K::Images},     {"gz", K::Archives},
        {"heic", K::Images},    {"htm", K::Documents},    {"html", K::Documents}, {"ico", K::Images},
        {"img", K::Archives},   {"iso", K::Archives},     {"jar", K::Programs},   {"jpeg", K::Images},
        {"jpg", K::Images},     {"ko", K::Programs},      {"m4a", K::Audio},      {"m4v", K::Video},
        {"md", K::Documents},   {"mid", K::Audio},        {"mkv", K::Video},      {"mov", K::Video},
        {"mp3", K::Audio},      {"mp4", K::Video},        {"mpeg", K::Video},     {"mpg", K::Video},
        {"nef", K::Images},     {"o", K::Programs},       {"odp", K::Documents},  {"ods", K::Documents},
        {"odt", K::Documents},  {"ogg", K::Audio},        {"ogv", K::Video},      {"opus", K::Audio},
        {"pdf", K::Documents},  {"png", K::Images},       {"ppt", K::Documents},  {"pptx", K::Documents},
        {"psd", K::Images},     {"pyc", K::Programs},     {"rar", K::Archives},   {"raw", K::Images},
        {"rpm", K::Archives},   {"rtf", K::Documents},    {"snap", K::Archives},  {"so", K::Programs},
        {"svg", K::Images},     {"tar", K::Archives},     {"tex", K::Documents},  {"tgz", K::Archives},
        {"tif", K::Images},     {"tiff", K::Images},      {"ts", K::Video},       {"txt", K::Documents},
        {"wav", K::Audio},      {"webm", K::Video},       {"webp", K::Images},    {"wma", K::Audio},
        {"wmv", K::Video},      {"xls", K::Documents},    {"xlsx", K::Documents}, {"xz", K::Archives},
    }};
    return table;
}();
// Compares as plain byte strings, the same order the lower_bound below relies on, so rows go in
// lower-case ASCII order, digits first ("7z" before "a").
static_assert(std::is_sorted(kExtensions.begin(), kExtensions.end(),
                             [](const KindOfExtension& a, const KindOfExtension& b) { return a.extension < b.extension; }),
              "the extension table must stay sorted");

// "libfoo.so.6" and "libfoo.so.6.0.1": a shared library by its versioned name.
bool versionedLibrary(std::string_view name)
{
    // Needs ".so." with a dot after it, so a plain "libfoo.so" is left to the table's "so" row;
    // only the first ".so." is checked, so "libfoo.so.6.0.1" passes and "libfoo.so.bak" does not.
    const std::size_t so = name.find(".so.");
    if (so == std::string_view::npos)
        return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(so + 4), name.end(),
                       [](char c) { return c == '.' || std::isdigit(static_cast<unsigned char>(c)); });
}

}  // namespace

SpaceFileKind spaceFileKindOf(std::string_view name, bool executable)
{
    if (versionedLibrary(name))
        return SpaceFileKind::Programs;
    const std::size_t dot = name.rfind('.');
    // An extension needs a dot past index 0 (a dot-file has none), at least one character after it
    // and at most eight, the length of "appimage"; longer tails skip the lookup.
    if (dot != std::string_view::npos && dot > 0 && dot + 1 < name.size() && name.size() - dot - 1 <= 8) {
        // Lower-cased because the table holds only lower case, so "Photo.JPG" looks up "jpg" and
        // gets Images.
        std::string extension(name.substr(dot + 1));
        for (char& c : extension)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const auto found = std::lower_bound(
            kExtensions.begin(), kExtensions.end(), extension,
            [](const KindOfExtension& entry, const std::string& key) { return entry.extension < key; });
        // lower_bound gives the first row not below the key, and only an exactly equal row counts,
        // so "jp" lands on "jpeg" and is turned down.
        if (found != kExtensions.end() && found->extension == extension)
            return found->kind;
    }
    // An unknown or missing extension falls back to the flag, so a name without a dot, such as
    // "configure", counts as Programs only when `executable` is set.
    return executable ? SpaceFileKind::Programs : SpaceFileKind::Other;
}

}  // namespace dw
