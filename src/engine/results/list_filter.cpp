/*
 * Marks, clears or removes result rows by a folder substring and by wildcard name tokens.
 * splitFilterTokens splits the mask text at ';', and each token is compiled once into code points,
 * so every row name is matched with wildcardMatch against the whole token list. runFilter chooses
 * the folder filter whenever its box is on, and uses the mask filter alone only when the folder
 * box is off. Rows change only through the list's setChecked and removeRows, and both report how
 * many rows they affected.
 */
#include "engine/results/list_filter.h"
#include "engine/settings/wildcard.h"

#include <algorithm>

namespace dw {

namespace {

// Only spaces and tabs are trimmed: "  *.iso " becomes "*.iso", and a token that is all blank is
// dropped.
void appendTrimmed(std::vector<std::string>& tokens, const std::string& token)
{
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    auto first = std::find_if_not(token.begin(), token.end(), blank);
    // base() points one past the last non-blank character; for an all-blank token first is end and
    // last is begin, so nothing is added.
    auto last = std::find_if_not(token.rbegin(), token.rend(), blank).base();
    if (first < last)
        tokens.emplace_back(first, last);
}

std::vector<std::u32string> compiledTokens(std::string_view maskText, bool upper)
{
    std::vector<std::u32string> tokens;
    // Tokens are folded with the same upper flag as the names they will be compared with.
    for (const std::string& token : splitFilterTokens(maskText))
        tokens.push_back(wildcardCodePoints(token, upper));
    return tokens;
}

bool matchesAny(const std::u32string& name, const std::vector<std::u32string>& tokens)
{
    return std::any_of(tokens.begin(), tokens.end(),
                       [&](const std::u32string& token) { return wildcardMatch(name, token); });
}

// Sets the mark of every row `select` picks; returns how many changed.
template <typename Select>
std::size_t setMarks(ResultList& list, bool checked, Select select)
{
    std::size_t changed = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const ResultRow& row = list.row(i);
        // Rows already in the target state are skipped, so only real changes are counted: marking
        // three rows when one is already marked returns 2.
        if (row.checked != checked && select(row)) {
            list.setChecked(i, checked);
            ++changed;
        }
    }
    return changed;
}

std::size_t filterByFolder(ResultList& list, const FilterRequest& request)
{
    auto inFolder = [&](const ResultRow& row) {
        // This is a plain substring test, so "/home/a" also matches "/home/ab/x".
        return row.path.find(request.folderText) != std::string::npos;
    };
    switch (request.action) {
    // Both remove actions ignore the mask, even when byMask is on.
    case FilterAction::RemoveExcept:
        return list.removeRows([&](const ResultRow& row) { return !inFolder(row); });
    case FilterAction::Remove:
        return list.removeRows(inFolder);
    case FilterAction::Mark:
    case FilterAction::Clear:
        break;
    }
    const bool checked = request.action == FilterAction::Mark;
    // In folder mode the mask keeps case (upper is false).
    if (!request.byMask)
        return setMarks(list, checked, inFolder);
    const std::vector<std::u32string> tokens = compiledTokens(request.maskText, false);
    return setMarks(list, checked, [&](const ResultRow& row) {
        return inFolder(row) && matchesAny(wildcardName(fileNameOf(row.path), false), tokens);
    });
}

// Several tokens mean any of them in every action: "all except *.iso;*.img"
// keeps both kinds of image, where asking for every token would empty the list.
std::size_t filterByMask(ResultList& list, const FilterRequest& request)
{
    const std::vector<std::u32string> tokens = compiledTokens(request.maskText, true);
    // With no usable tokens nothing changes, so RemoveExcept cannot empty the list.
    if (tokens.empty())
        return 0;
    auto upperName = [](const ResultRow& row) { return wildcardName(fileNameOf(row.path), true); };
    switch (request.action) {
    case FilterAction::Mark:
    case FilterAction::Clear:
        return setMarks(list, request.action == FilterAction::Mark, [&](const ResultRow& row) {
            return matchesAny(upperName(row), tokens);
        });
    case FilterAction::Remove:
        return list.removeRows(
            [&](const ResultRow& row) { return matchesAny(upperName(row), tokens); });
    case FilterAction::RemoveExcept:
        return list.removeRows(
            [&](const ResultRow& row) { return !matchesAny(upperName(row), tokens); });
    }
    // This is reached only for an action value outside the enum.
    return 0;
}

}  // namespace

FilterRequest filterPrefill(const ResultList& list, std::optional<std::size_t> selected)
{
    FilterRequest request;
    // A selection past the end of the list is treated as no selection.
    if (selected && *selected < list.size()) {
        const ResultRow& row = list.row(*selected);
        request.folderText = row.path;
        request.maskText = "*" + std::string(extensionOf(fileNameOf(row.path)));
    }
    return request;
}

std::vector<std::string> splitFilterTokens(std::string_view text)
{
    std::vector<std::string> tokens;
    std::string token;
    bool quoted = false;
    // This is a small quote state machine: `"a;b";c` gives the tokens `a;b` and `c`, and `"x""y"`
    // gives `x"y`; an unclosed quote runs to the end of the text.
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            if (c != '"')
                token += c;
            else if (i + 1 < text.size() && text[i + 1] == '"')
                token += text[++i];
            else
                quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ';') {
            appendTrimmed(tokens, token);
            token.clear();
        } else {
            token += c;
        }
    }
    // This flushes the text after the last ';'.
    appendTrimmed(tokens, token);
    return tokens;
}

bool matchesFilterToken(std::string_view name, std::string_view token)
{
    // Both name and token keep their case here.
    return wildcardMatch(wildcardName(name, false), wildcardCodePoints(token, false));
}

std::size_t runFilter(ResultList& list, const FilterRequest& request)
{
    // An empty list returns before any token is compiled.
    if (list.empty())
        return 0;
    if (request.byFolder)
        return filterByFolder(list, request);
    if (request.byMask)
        return filterByMask(list, request);
    return 0;
}

}  // namespace dw
