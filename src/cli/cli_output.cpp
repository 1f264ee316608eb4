/*
 * Writes search results to the command line's streams in three forms: a readable text listing, an
 * fdupes-style list of duplicate groups, and a JSON document that carries every row field plus the
 * statistics. It also prints the statistics lines and warns about setting exclusions that reach
 * into the scope. The text and JSON writers take the kinds in the order given and read each kind's
 * list from the ResultSet. They rely on startsCopyGroup to find where one duplicate group ends and
 * the next begins. Paths pass through escapedLine for line output or jsonString for JSON, so no
 * name can break a line or a literal.
 */
#include "cli/cli_output.h"

#include "engine/results/marking.h"
#include "engine/texts.h"

#include <cstdio>

namespace dw::cli {

namespace {

// Human-readable heading of a list, used by the text headings, the JSON "title" field and the
// exclusion warnings; an enum value outside the four cases yields an empty string.
const char* kindTitle(ResultKind kind)
{
    switch (kind) {
    case ResultKind::ByMask:
        return "По маске";
    case ResultKind::BySize:
        return "По размеру";
    case ResultKind::Duplicates:
        return "Одинаковые";
    case ResultKind::Old:
        return "По дате";
    }
    return "";
}

// Fixed ASCII key for the JSON "kind" field, kept apart from the translated title so that scripts
// can match on it.
const char* kindKey(ResultKind kind)
{
    switch (kind) {
    case ResultKind::ByMask:
        return "mask";
    case ResultKind::BySize:
        return "size";
    case ResultKind::Duplicates:
        return "duplicates";
    case ResultKind::Old:
        return "old";
    }
    return "";
}

// Length of the valid UTF-8 sequence starting at `i`, or 0.
std::size_t utf8Length(std::string_view text, std::size_t i)
{
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    // The lead byte alone gives the sequence length: 0x41 gives 1, 0xD0 (110xxxxx) gives 2, 0xE2
    // gives 3, 0xF0 gives 4, and a stray continuation byte such as 0x80 gives 0.
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k)
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
    // Lead bytes 0xC0 and 0xC1 could only encode values below 0x80, which have a one-byte form.
    if (length == 2 && lead < 0xC2)
        return 0;  // overlong
    if (length == 3) {
        // Decodes all three bytes to reject overlong forms and UTF-16 surrogates: E0 80 80 decodes
        // to 0 (below 0x800), and ED A0 80 decodes to 0xD800.
        unsigned code = ((lead & 0x0Fu) << 12) | ((byte(i + 1) & 0x3Fu) << 6) | (byte(i + 2) & 0x3Fu);
        if (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))
            return 0;
    }
    if (length == 4) {
        // The first two bytes are enough to place the code point: F0 8F decodes to 0xF000, which
        // is below 0x10000 (overlong), and F4 90 decodes to 0x110000, which is past 0x10FFFF.
        unsigned code = ((lead & 0x07u) << 18) | ((byte(i + 1) & 0x3Fu) << 12);
        if (code < 0x10000 || code > 0x10FFFF)
            return 0;
    }
    return length;
}

}  // namespace

// Byte by byte, without regard to UTF-8, so multibyte names pass through unchanged; a backslash is
// doubled so that an escape can be told apart from a literal "\n" in a name.
std::string escapedLine(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            char buffer[8];
            // Other control bytes, including carriage return, become a hex escape: byte 0x1B is
            // written as \x1b.
            std::snprintf(buffer, sizeof buffer, "\\x%02x", byte);
            out += buffer;
        } else {
            out += c;
        }
    }
    return out;
}

// A colour as 0x00BBGGRR, or null where the list takes the desktop theme's.
std::string jsonColour(Colour colour)
{
    // The theme sentinel becomes JSON null; any other value is written as its decimal number.
    return colour == kThemeColour ? std::string("null") : std::to_string(colour);
}

std::string jsonString(std::string_view text)
{
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        auto byte = static_cast<unsigned char>(text[i]);
        char buffer[16];
        // Validation runs per character, so a stray byte does not invalidate the valid sequences
        // that follow it.
        std::size_t length = utf8Length(text, i);
        if (length == 0) {
            std::snprintf(buffer, sizeof buffer, "\\udc%02x", byte);
            out += buffer;
            ++i;
            continue;
        }
        if (length == 1) {
            if (byte == '"')
                out += "\\\"";
            else if (byte == '\\')
                out += "\\\\";
            else if (byte == '\n')
                out += "\\n";
            else if (byte == '\t')
                out += "\\t";
            else if (byte == '\r')
                out += "\\r";
            else if (byte < 0x20 || byte == 0x7F) {
                std::snprintf(buffer, sizeof buffer, "\\u%04x", byte);
                out += buffer;
            } else
                out += static_cast<char>(byte);
        } else {
            // A valid multibyte sequence is copied as raw UTF-8; JSON does not require it to be
            // escaped.
            out.append(text.substr(i, length));
        }
        i += length;
    }
    out += '"';
    return out;
}

void printText(std::ostream& out, const ResultSet& results, const KindList& kinds)
{
    bool first = true;
    for (ResultKind kind : kinds) {
        const ResultList& list = results.list(kind);
        if (!first)
            out << '\n';
        first = false;
        // The count in the heading is the number of rows shown in the list.
        out << "== " << kindTitle(kind) << " (" << list.size() << ") ==\n";
        for (std::size_t i = 0; i < list.size(); ++i) {
            const ResultRow& row = list.row(i);
            // A blank line comes before every duplicate group except the first, so groups stay
            // visible without a group column.
            if (kind == ResultKind::Duplicates && i > 0 && startsCopyGroup(list, i))
                out << '\n';
            // Folder rows show a fixed placeholder in place of a size; the size column is followed
            // by the access date and the escaped path.
            std::string size = row.isFolder() ? "<папка>" : list.columnText(i, ColSize);
            out << size << '\t' << list.columnText(i, ColAccessed) << '\t' << escapedLine(row.path) << '\n';
        }
    }
}

void printFdupes(std::ostream& out, const ResultSet& results, bool nullSeparated)
{
    const char end = nullSeparated ? '\0' : '\n';
    const ResultList& list = results.list(ResultKind::Duplicates);
    for (std::size_t i = 0; i < list.size(); ++i) {
        out << list.row(i).path << end;
        // A group ends before a row that starts a new group or at the last row. For two groups A,B
        // and C,D the output is "A\nB\n\nC\nD\n\n", or the same with NUL in place of each newline.
        if (i + 1 == list.size() || startsCopyGroup(list, i + 1))
            out << end;
    }
}

void printJson(std::ostream& out, const ResultSet& results, const KindList& kinds,
               const SearchStatistics& stats)
{
    out << "{\n  \"kinds\": [";
    bool firstKind = true;
    for (ResultKind kind : kinds) {
        const ResultList& list = results.list(kind);
        out << (firstKind ? "\n" : ",\n") << "    {\"kind\": " << jsonString(kindKey(kind))
            << ", \"title\": " << jsonString(kindTitle(kind)) << ", \"count\": " << list.totalCount()
            << ", \"sizeOnDisk\": " << list.totalSizeOnDisk();
        // What deleting every copy but one of each group would free.
        if (kind == ResultKind::Duplicates)
            out << ", \"surplusSizeOnDisk\": " << surplusCopiesSize(list);
        // The header of each kind carries totalCount and totalSizeOnDisk from the list itself, not
        // the number of rows written below.
        out << ", \"rows\": [";
        firstKind = false;
        // Rows read from a session carry no group number; count the groups
        // as the list shows them.
        std::uint32_t group = 0;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const ResultRow& row = list.row(i);
            // The counter starts at 0 and is incremented at each group start, so the first group
            // is 1. Lists other than duplicates keep 0 here.
            if (kind == ResultKind::Duplicates && startsCopyGroup(list, i))
                ++group;
            // Each row's "group" field is its own group when nonzero, and otherwise the counter
            // from the group above.
            out << (i == 0 ? "\n" : ",\n") << "      {\"path\": " << jsonString(row.path)
                << ", \"name\": " << jsonString(list.columnText(i, ColName))
                << ", \"size\": " << row.size << ", \"sizeOnDisk\": " << row.sizeOnDisk
                << ", \"attributes\": " << static_cast<int>(row.attributes)
                << ", \"folder\": " << (row.isFolder() ? "true" : "false")
                << ", \"checked\": " << (row.checked ? "true" : "false")
                << ", \"changed\": " << (row.changed ? "true" : "false")
                << ", \"lastAccessNs\": " << row.lastAccessNs
                << ", \"accessed\": " << jsonString(rowDateText(row))
                << ", \"type\": " << jsonString(list.columnText(i, ColType))
                << ", \"textColour\": " << jsonColour(row.textColour)
                << ", \"backColour\": " << jsonColour(row.backColour)
                << ", \"group\": " << (row.group != 0 ? row.group : group) << "}";
        }
        // An empty list is closed on the same line as "rows": [], so the output stays valid JSON.
        out << (list.empty() ? "]}" : "\n    ]}");
    }
    // With no kinds the array closes as "kinds": [], and the statistics object follows in either
    // case.
    out << (kinds.empty() ? "],\n" : "\n  ],\n");
    out << "  \"statistics\": {\"analysed\": " << stats.analysed << ", \"seconds\": " << stats.seconds
        << ", \"cancelled\": " << (stats.cancelled ? "true" : "false") << ", \"skipped\": " << stats.skipped
        << ", \"protected_left_out\": " << stats.protectedLeftOut
        << ", \"earlier_proof_groups\": " << stats.earlierProofGroups << "}\n}\n";
}

void printSettingsExclusions(std::ostream& err, const std::vector<ScopeExclusion>& exclusions)
{
    for (const ScopeExclusion& exclusion : exclusions) {
        std::string kinds;
        for (ResultKind kind : exclusion.kinds)
            kinds += (kinds.empty() ? "" : ", ") + std::string(kindTitle(kind));
        std::string line = exclusion.wholeScope ? text::SettingsExclusionWhole : text::SettingsExclusionInside;
        // The exclusion template holds a %s that is replaced by the comma-joined titles of the
        // lists the folder is excluded from; the folder is appended after the line.
        line.replace(line.find("%s"), 2, kinds);
        err << "diskwright-cli: " << line << escapedLine(exclusion.folder) << '\n';
    }
}

void printStatistics(std::ostream& out, const SearchStatistics& stats)
{
    auto line = [&](const char* label, ResultKind kind) {
        // The statistics arrays are indexed by the kind's enum value, so their order must follow
        // ResultKind.
        auto k = static_cast<std::size_t>(kind);
        out << label << ": " << statisticsLine(stats.rows[k], stats.sizeOnDisk[k]) << '\n';
    };
    line("Одинаковых файлов", ResultKind::Duplicates);
    line("Файлов по размеру", ResultKind::BySize);
    line("Файлов по маске", ResultKind::ByMask);
    line("Старых файлов", ResultKind::Old);
    out << "Всего проанализировано: " << analysedText(stats.analysed) << '\n';
    out << "Время: " << elapsedText(static_cast<std::uint64_t>(stats.seconds)) << '\n';
    if (stats.skipped > 0)
        out << "Предупреждение: не удалось прочитать папок и файлов: " << stats.skipped << '\n';
    if (stats.protectedLeftOut > 0)
        out << "Пропущено уровнем безопасности: " << stats.protectedLeftOut << '\n';
    if (stats.earlierProofGroups > 0)
        out << "Групп одинаковых файлов по прежним поискам (не читались снова): " << stats.earlierProofGroups
            << '\n';
    if (stats.cancelled)
        out << text::SearchInterrupted << '\n';
}

}  // namespace dw::cli
