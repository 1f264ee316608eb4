// The session loader on arbitrary bytes, then the duplicate marking that
// trusts the group numbers the loader rebuilt.

#include "engine/results/marking.h"
#include "engine/results/session_file.h"
#include "fuzz_files.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Whatever the file says, marking copies leaves exactly one row of each
// group unchecked: a loaded session must never offer every copy.
void checkOneCopyKept(dw::ResultList& list, dw::KeepRule rule)
{
    dw::markCopies(list, rule);
    std::size_t unchecked = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0 && dw::startsCopyGroup(list, i)) {
            if (unchecked != 1)
                std::abort();
            unchecked = 0;
        }
        unchecked += list.row(i).checked ? 0 : 1;
    }
    if (!list.empty() && unchecked != 1)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // loadSession reads a regular file only; one path serves every input.
    static const std::string path = dwfuzz::scratchFolder() + "session.dwx";
    dwfuzz::writeFile(path, data, size);

    dw::ResultSet results;
    dw::Progress progress;
    dw::loadSession(path, results, progress);

    // The rule comes from the input so that each one gets its turn.
    const auto rule = static_cast<dw::KeepRule>(size % 4);
    checkOneCopyKept(results.list(dw::ResultKind::Duplicates), rule);
    return 0;
}
