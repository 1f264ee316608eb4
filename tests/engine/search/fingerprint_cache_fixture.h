#pragma once

// What the fingerprint cache's tests share: a duplicate search with a cache,
// the clock it is taken to begin at, and a cache folder of the running
// account's own (the cache writes into no other).

#include "engine/results/result_set.h"
#include "engine/search/finders.h"
#include "engine/search/fingerprint_cache.h"
#include "engine/search/folder_walker.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace dwtest {

// A temporary folder that belongs to the account running the tests, as a
// cache folder must; TempTree gives its root to the ordinary test account.
class CacheHome : public TempTree {
public:
    CacheHome() { (void)::lchown(root().c_str(), ::geteuid(), ::getegid()); }
};

}  // namespace dwtest

namespace {

using namespace dw;
using dwtest::CacheHome;
using dwtest::TempTree;

using Groups = std::vector<std::vector<std::string>>;

std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Files made a moment ago are still within the racy window of a search
// beginning now; a search taken to begin this much later sees them settled.
constexpr std::int64_t kSettled = 10'000'000'000;

struct SearchRun {
    Groups groups;
    FinderResult result;
    std::vector<bool> earlierRows;  // per reported row: marked for a byte check before acting
};

// One duplicate search of `folder` (below the tree) with the cache in
// `cacheFolder` ("" : none), which it then saves.
SearchRun search(const TempTree& tree, const std::string& cacheFolder, std::int64_t clockNs = nowNs() + kSettled,
           const std::string& folder = "", std::size_t maxRecords = FingerprintCache::kDefaultMaxRecords)
{
    ScanList list;
    FolderWalker walker;
    WalkOptions walkOptions;
    walkOptions.highSecurity = false;
    walker.walk(tree.path(folder), list, walkOptions);
    std::optional<FingerprintCache> cache;
    DuplicateOptions options;
    if (!cacheFolder.empty()) {
        cache.emplace(cacheFolder, options.prefixLength, clockNs, maxRecords);
        cache->load();
        options.cache = &*cache;
    }
    ResultSet rows;
    Progress progress;
    SearchRun run;
    run.result = findDuplicates(list, options, progress, rows);
    if (cache) {
        EXPECT_TRUE(cache->save());
    }
    const ResultList& found = rows.list(ResultKind::Duplicates);
    std::uint32_t current = 0;
    for (std::size_t i = 0; i < found.size(); ++i) {
        const ResultRow& row = found.row(i);
        if (row.group != current) {
            run.groups.emplace_back();
            current = row.group;
        }
        run.groups.back().push_back(row.path.substr(tree.root().size()));
        run.earlierRows.push_back(row.fromSession);
    }
    for (auto& group : run.groups)
        std::sort(group.begin(), group.end());
    return run;
}

std::string withByteChanged(std::string bytes, std::size_t at)
{
    bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
    return bytes;
}

struct stat statOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}


}  // namespace
