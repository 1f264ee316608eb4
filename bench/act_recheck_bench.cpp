// What the proof made at the moment of an act costs: PAIRS duplicate groups
// of two files of SIZE bytes each, the second of each marked, first proved
// again one by one (recheckDuplicate, nothing removed), then deleted for good
// through FileOperations::deleteChecked, which proves each again before it
// goes. Prints the wall and processor time of both. The files are written
// just before, so their bytes come from the page cache.
//
//   dw_act_recheck_bench [--pairs N] [--size BYTES] [--dir FOLDER]
//
// The folder (default $TMPDIR or /tmp) gets a fresh subfolder that is
// removed at the end.
#include "engine/operations/duplicate_recheck.h"
#include "engine/operations/file_operations.h"
#include "engine/operations/operation_prompts.h"
#include "engine/operations/own_delete.h"
#include "engine/results/result_list.h"
#include "engine/search/file_entry.h"
#include "platform/file_status.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace {

// Answers yes to everything and shows nothing.
class Yes : public dw::OperationPrompts {
public:
    bool confirmPermanentDelete(std::size_t, std::uint64_t) override { return true; }
    bool confirmMoveToTrash(std::size_t, std::uint64_t) override { return true; }
    bool confirmDeleteAllCopies() override { return true; }
    NoTrash askDeleteWithoutTrash(const std::string&) override { return NoTrash::Skip; }
    Conflict askReplace(const std::string&, const std::string&) override { return Conflict::Skip; }
    std::optional<std::string> chooseFolder(Transfer) override { return std::nullopt; }
    dw::Progress& progress() override { return progress_; }

private:
    dw::Progress progress_;
};

struct Clock {
    std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
    std::clock_t cpu = std::clock();
    void print(const char* what, std::size_t files) const
    {
        const double wallS =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
        const double cpuS = static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC;
        std::printf("%-34s wall %8.3f s  cpu %8.3f s  (%.1f us wall a file)\n", what, wallS, cpuS,
                    wallS * 1e6 / static_cast<double>(files));
    }
};

bool writeFile(const std::string& path, const std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return ::close(fd) == 0 && ok;
}

// A row as the search makes it: the file's identity, size and times now.
void addSearchedRow(dw::ResultList& list, const std::string& path, bool checked, std::uint32_t group)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return;
    dw::FileEntry entry;
    entry.setPath(path);
    entry.size = static_cast<std::uint64_t>(st.st_size);
    entry.device = st.st_dev;
    entry.inode = st.st_ino;
    entry.modifyNs = dw::platform::toNanoseconds(st.st_mtim);
    entry.changeNs = dw::platform::toNanoseconds(st.st_ctim);
    entry.attributes = dw::platform::attributesFrom(st, std::string(entry.folder()), std::string(entry.name()));
    if (list.addRow(entry, 0, 0, group))
        list.setChecked(list.size() - 1, checked);
}

// "/N.bin", built by appending: GCC 12 warns (-Wrestrict) wrongly about "/" + string.
std::string fileName(std::size_t i)
{
    std::string name = "/";
    name += std::to_string(i);
    name += ".bin";
    return name;
}

}  // namespace

int main(int argc, char** argv)
{
    std::size_t pairs = 1000;
    std::size_t size = 64 * 1024;
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp ? tmp : "/tmp";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--pairs") == 0)
            pairs = std::strtoull(argv[i + 1], nullptr, 10);
        else if (std::strcmp(argv[i], "--size") == 0)
            size = std::strtoull(argv[i + 1], nullptr, 10);
        else if (std::strcmp(argv[i], "--dir") == 0)
            base = argv[i + 1];
    }
    std::string root = base + "/dw-act-bench-XXXXXX";
    if (!::mkdtemp(root.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    ::mkdir((root + "/keep").c_str(), 0755);
    ::mkdir((root + "/copy").c_str(), 0755);

    std::mt19937_64 random(42);
    std::string bytes(size, '\0');
    dw::ResultList copies(dw::ResultKind::Duplicates);
    for (std::size_t i = 0; i < pairs; ++i) {
        for (std::size_t k = 0; k + 8 <= size; k += 8) {
            const std::uint64_t word = random();
            std::memcpy(&bytes[k], &word, 8);
        }
        const std::string name = fileName(i);
        if (!writeFile(root + "/keep" + name, bytes) || !writeFile(root + "/copy" + name, bytes)) {
            std::perror("write");
            return 1;
        }
    }
    // Written back first, so that the timing does not meet the writeback.
    const int rootFd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::syncfs(rootFd);
    ::close(rootFd);
    for (std::size_t i = 0; i < pairs; ++i) {
        const std::string name = fileName(i);
        addSearchedRow(copies, root + "/keep" + name, false, static_cast<std::uint32_t>(i + 1));
        addSearchedRow(copies, root + "/copy" + name, true, static_cast<std::uint32_t>(i + 1));
    }
    std::printf("%zu pairs of %zu bytes in %s\n", pairs, size, root.c_str());

    std::size_t proven = 0;
    {
        Clock clock;
        for (std::size_t i = 0; i + 1 < copies.size(); i += 2) {
            const std::vector<const dw::ResultRow*> group{&copies.row(i), &copies.row(i + 1)};
            proven += dw::recheckDuplicate(group, copies.row(i + 1)) == dw::RecheckOutcome::Proven;
        }
        clock.print("recheck of every marked copy", pairs);
    }
    dw::OperationReport report;
    {
        Yes prompts;
        dw::FileOperations operations(prompts);
        dw::SearchSettings own;
        own.useSystemDiskOperations = false;
        Clock clock;
        report = operations.deleteChecked(copies, own);
        clock.print("delete of every marked copy", pairs);
    }
    std::printf("proved %zu, deleted %zu, left %zu\n", proven, report.done, report.left.size());
    dw::deletePermanently(root, nullptr);
    return proven == pairs && report.done == pairs ? 0 : 1;
}
