#pragma once

// The Russian texts of the delete questions and of an operation's report,
// filled in the same way for the window and the terminal.

#include "engine/operations/file_operations.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dw {

// text::DeleteConfirm for `count` objects, or text::DeleteConfirmSized naming
// `bytes` as well unless it is OperationPrompts::kBytesUnknown.
std::string permanentDeleteQuestion(std::size_t count, std::uint64_t bytes);
// text::TrashConfirm (text::TrashConfirmSized) the same way.
std::string moveToTrashQuestion(std::size_t count, std::uint64_t bytes);
// The terminal's short question: "Удалить 92 объекта (182 MB)?".
std::string shortDeleteQuestion(std::size_t count, std::uint64_t bytes);

// FormatSize, with the word for bytes where it names no unit: a sentence
// reads "6 байт", not a bare "6".
std::string sizeInWords(std::uint64_t bytes);
// text::FreedBytes: "Освобождено: 182 MB".
std::string freedText(std::uint64_t bytes);
// How an operation's report speaks of space: text::FreedBytes always, and
// text::TrashedBytes after something went into the Trash.
std::vector<std::string> spaceLines(const OperationReport& report);

// `format` with its %d replaced by `count`.
std::string withCount(const char* format, std::uint64_t count);

}  // namespace dw
