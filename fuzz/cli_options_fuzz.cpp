// diskwright-cli's command line: the input split into arguments at NUL
// bytes. Only the parser runs; nothing is searched, printed or touched.

#include "cli/cli_options.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> args;
    const char* text = reinterpret_cast<const char*>(data);
    for (std::size_t begin = 0, end; begin <= size; begin = end + 1) {
        end = begin;
        while (end < size && text[end] != '\0')
            ++end;
        args.emplace_back(text + begin, end - begin);
    }

    std::string error;
    const auto options = dw::cli::parseCommandLine(args, error);
    // A refusal always says why (main prints it), and an accepted line says nothing.
    if (options.has_value() == !error.empty())
        std::abort();
    return 0;
}
