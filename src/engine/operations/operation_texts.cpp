/*
 * Builds the delete questions and the space report by copying a format from text:: and filling its
 * first %d with the count, %s with the objects word for that count and %b with the size in words.
 * Each question uses its sized format only when the bytes are known.
 */
#include "engine/operations/operation_texts.h"

#include "engine/texts.h"

namespace dw {

namespace {

// Only the first occurrence is replaced. A format without the placeholder comes back unchanged, so
// one filler serves formats using any of the three.
void replaceFirst(std::string& text, std::string_view placeholder, const std::string& value)
{
    if (const auto at = text.find(placeholder); at != std::string::npos)
        text.replace(at, placeholder.size(), value);
}

// Every value is computed even when the format has no place for it. That is why freedText can pass
// a count of 0.
std::string filled(const char* format, std::size_t count, std::uint64_t bytes)
{
    std::string text = format;
    replaceFirst(text, "%d", std::to_string(count));
    replaceFirst(text, "%s", text::objectsWord(count));
    replaceFirst(text, "%b", sizeInWords(bytes));
    return text;
}

bool known(std::uint64_t bytes) { return bytes != OperationPrompts::kBytesUnknown; }

}  // namespace

std::string sizeInWords(std::uint64_t bytes)
{
    // A result that contains a space already names its unit, so only a bare number gets the bytes
    // word.
    std::string size = FormatSize(bytes, 3);
    if (size.find(' ') == std::string::npos)
        size += std::string(" ") + text::bytesWord(bytes);
    return size;
}

std::string permanentDeleteQuestion(std::size_t count, std::uint64_t bytes)
{
    return filled(known(bytes) ? text::DeleteConfirmSized : text::DeleteConfirm, count, bytes);
}

std::string moveToTrashQuestion(std::size_t count, std::uint64_t bytes)
{
    return filled(known(bytes) ? text::TrashConfirmSized : text::TrashConfirm, count, bytes);
}

std::string shortDeleteQuestion(std::size_t count, std::uint64_t bytes)
{
    return filled(known(bytes) ? text::DeleteQuestionSized : text::DeleteQuestion, count, bytes);
}

std::string freedText(std::uint64_t bytes) { return filled(text::FreedBytes, 0, bytes); }

std::vector<std::string> spaceLines(const OperationReport& report)
{
    std::vector<std::string> lines{freedText(report.freedBytes)};
    // With zero trashed bytes the report has the freed line alone.
    if (report.trashedBytes != 0)
        lines.push_back(filled(text::TrashedBytes, 0, report.trashedBytes));
    return lines;
}

std::string withCount(const char* format, std::uint64_t count)
{
    std::string text = format;
    replaceFirst(text, "%d", std::to_string(count));
    return text;
}

}  // namespace dw
