// Every seed and every saved crash input of the fuzz targets, replayed
// through the targets' own code (ASan catches what a fuzzer would), and the
// seeds checked to still be the valid inputs the fuzzers start from.

#include "cli/cli_options.h"
#include "engine/results/session_file.h"
#include "engine/settings/search_settings.h"
#include "platform/desktop_entries.h"
#include "platform/qsettings_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <vector>

extern "C" {
// C-linkage entry points with the libFuzzer signature: each gets the raw bytes of one input, and
// the replay expects 0 from each call.
int dw_fuzz_session(const std::uint8_t* data, std::size_t size);
int dw_fuzz_settings(const std::uint8_t* data, std::size_t size);
int dw_fuzz_desktop_entry(const std::uint8_t* data, std::size_t size);
int dw_fuzz_cli_options(const std::uint8_t* data, std::size_t size);
}

namespace {

namespace fs = std::filesystem;
using Target = int (*)(const std::uint8_t*, std::size_t);

// Maps each target name to its entry point. The name is also the folder under corpus/ and
// regressions/ that holds its inputs, and std::map order visits the targets alphabetically.
const std::map<std::string, Target> kTargets = {
    {"session", dw_fuzz_session},
    {"settings", dw_fuzz_settings},
    {"desktop_entry", dw_fuzz_desktop_entry},
    {"cli_options", dw_fuzz_cli_options},
};

// The root holding corpus/<target> and regressions/<target>, taken from the DW_FUZZ_DIR macro.
const fs::path kFuzzDir = DW_FUZZ_DIR;

// One test parameter: the target to feed and the file to feed it.
struct Input {
    std::string target;
    fs::path path;
};

// gtest finds this through argument-dependent lookup, so a parameter is shown as its path rather
// than as a dump of its bytes.
void PrintTo(const Input& input, std::ostream* out) { *out << input.path; }

// Sorted, so that the tests are named and run the same way everywhere.
// Dot files only keep an empty folder in git.
std::vector<fs::path> filesIn(const fs::path& folder)
{
    std::vector<fs::path> files;
    // With the error_code overload, a missing or unreadable folder yields no files instead of
    // throwing.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.is_regular_file() && entry.path().filename().string().front() != '.')
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<Input> allInputs()
{
    std::vector<Input> inputs;
    // Inputs come in this order: targets alphabetically, then each target's seeds before its saved
    // crashes, then files sorted by path.
    for (const auto& [target, run] : kTargets)
        for (const char* kind : {"corpus", "regressions"})
            for (const fs::path& file : filesIn(kFuzzDir / kind / target))
                inputs.push_back({target, file});
    return inputs;
}

std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Splits at every NUL and keeps empty pieces: a\0b gives a and b; a\0 gives a and an empty
// argument; an empty input gives one empty argument.
std::vector<std::string> splitAtNul(const std::string& bytes)
{
    std::vector<std::string> args;
    std::size_t begin = 0;
    for (std::size_t end; (end = bytes.find('\0', begin)) != std::string::npos; begin = end + 1)
        args.push_back(bytes.substr(begin, end - begin));
    args.push_back(bytes.substr(begin));
    return args;
}

class FuzzReplay : public ::testing::TestWithParam<Input> {};

TEST_P(FuzzReplay, RunsThroughItsTarget)
{
    // Read in binary mode so that NUL, CR and non-UTF-8 bytes reach the target unchanged.
    const std::string bytes = readAll(GetParam().path);
    // A non-null pointer also for an empty file, as libFuzzer passes.
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    EXPECT_EQ(kTargets.at(GetParam().target)(data, bytes.size()), 0);
}

std::string testName(const ::testing::TestParamInfo<Input>& info)
{
    // gtest names allow only letters, digits and underscores. Target session with file
    // .../corpus/session/saved.dwx becomes session_corpus_saved_dwx.
    std::string name = info.param.target + "_" + info.param.path.parent_path().parent_path().filename().string() +
                       "_" + info.param.path.filename().string();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Inputs, FuzzReplay, ::testing::ValuesIn(allInputs()), testName);

TEST(FuzzCorpus, EveryTargetHasSeedsAndARegressionsFolder)
{
    for (const auto& [target, run] : kTargets) {
        // Each target needs at least three seeds. Its regressions folder must exist even while it
        // holds only a dot file.
        EXPECT_GE(filesIn(kFuzzDir / "corpus" / target).size(), 3u) << target;
        EXPECT_TRUE(fs::is_directory(kFuzzDir / "regressions" / target)) << target;
    }
}

TEST(FuzzCorpus, SavedSessionLoadsWithRowsInEveryList)
{
    dw::ResultSet results;
    dw::Progress progress;
    ASSERT_EQ(dw::loadSession((kFuzzDir / "corpus/session/saved.dwx").string(), results, progress),
              dw::SessionStatus::Ok);
    // Every kind in kSessionOrder must have rows in the seed, so the fuzzer starts from input that
    // reaches each list's loading.
    for (dw::ResultKind kind : dw::kSessionOrder)
        EXPECT_FALSE(results.list(kind).empty()) << static_cast<int>(kind);
    const dw::ResultList& duplicates = results.list(dw::ResultKind::Duplicates);
    // The last duplicate row must carry a group of 2 or higher.
    EXPECT_GE(duplicates.row(duplicates.size() - 1).group, 2u);
}

TEST(FuzzCorpus, SettingsSeedGivesItsMasksAndFolders)
{
    auto store = dw::platform::QSettingsStore::fromIniFile((kFuzzDir / "corpus/settings/saved.ini").string());
    dw::SearchSettings settings;
    settings.load(store);
    // The INI seed must give at least three masks, a *.log pattern and a folder exclusion, so
    // fuzzing starts from input that reaches those parts of loading.
    EXPECT_GE(settings.masks.size(), 3u);
    EXPECT_NE(std::find(settings.patterns.begin(), settings.patterns.end(), "*.log"), settings.patterns.end());
    EXPECT_FALSE(settings.maskExcludeDirs.empty());
}

TEST(FuzzCorpus, DesktopSeedsAreEntriesWithTheirOrigins)
{
    // Every desktop seed must parse with a name, and the flatpak and snap seeds must also yield
    // their Flatpak ID and snap name.
    for (const fs::path& file : filesIn(kFuzzDir / "corpus/desktop_entry"))
        EXPECT_FALSE(dw::platform::parseDesktopEntry(readAll(file)).name.empty()) << file;
    EXPECT_FALSE(dw::platform::parseDesktopEntry(readAll(kFuzzDir / "corpus/desktop_entry/flatpak.desktop"))
                     .flatpakId.empty());
    EXPECT_FALSE(dw::platform::parseDesktopEntry(readAll(kFuzzDir / "corpus/desktop_entry/snap.desktop"))
                     .snapName.empty());
}

TEST(FuzzCorpus, CommandLineSeedsAreAccepted)
{
    // Each seed is an argument list separated by NUL bytes. The parser must accept it, and its
    // error text is printed when it does not.
    for (const fs::path& file : filesIn(kFuzzDir / "corpus/cli_options")) {
        std::string error;
        EXPECT_TRUE(dw::cli::parseCommandLine(splitAtNul(readAll(file)), error)) << file << ": " << error;
    }
}

}  // namespace
