/*
 * Runs one search. A single folder walk fills a ScanList, then the finders run in a fixed order on
 * what the earlier ones leave: empty folders, mask, size, duplicates (through identical folders
 * when asked), and old files. The fingerprint cache and the early fingerprinter exist only for a
 * duplicate search and are set up before the walk, so reads can start while it runs; the cache is
 * saved after the duplicate finder. Small helpers give the timing and the statistics texts.
 */
#include "engine/search/search_driver.h"

#include "engine/search/empty_folders.h"
#include "engine/search/finders.h"
#include "engine/search/identical_folders.h"
#include "engine/search/fingerprint_cache.h"
#include "engine/search/folder_walker.h"
#include "engine/search/scan_list.h"
#include "engine/results/result_list.h"
#include "engine/texts.h"

#include <chrono>
#include <cstdio>
#include <optional>

namespace dw {

namespace {

// Steady clock for measuring elapsed time, unaffected by changes to the wall clock.
std::int64_t monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Wall-clock time, used as the cache's notion of now.
std::int64_t wallClockNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void Stopwatch::start()
{
    // Starting again resets both ends, so elapsed() restarts from zero.
    startNs_ = stopNs_ = monotonicNs();
    running_ = true;
}

void Stopwatch::stop()
{
    // A second stop keeps the time of the first.
    if (running_)
        stopNs_ = monotonicNs();
    running_ = false;
}

double Stopwatch::elapsed() const
{
    // While running, elapsed() measures up to the present moment.
    std::int64_t end = running_ ? monotonicNs() : stopNs_;
    return static_cast<double>(end - startNs_) / 1e9;
}

// Any mode other than 0 or 2 gets 8192.
std::uint32_t prefixLengthForMode(int fundDuplicatesMode)
{
    switch (fundDuplicatesMode) {
    case 0:
        return 4096;
    case 2:
        return 65535;
    default:
        return 8192;
    }
}

std::string statisticsLine(std::uint64_t rowCount, std::uint64_t sizeOnDisk)
{
    return std::string(text::Files) + ": " + std::to_string(rowCount) + "\t " + text::Size + ": " +
           FormatSize(sizeOnDisk, 3);
}

std::string analysedText(std::uint64_t analysed)
{
    return std::to_string(analysed) + " " + text::Files;
}

std::string elapsedText(std::uint64_t wholeSeconds)
{
    char buffer[16];
    // Hours wrap at 24: 90061 seconds (25 h 1 min 1 s) gives "01:01:01".
    std::snprintf(buffer, sizeof buffer, "%.2d:%.2d:%.2d", static_cast<int>(wholeSeconds / 3600 % 24),
                  static_cast<int>(wholeSeconds / 60 % 60), static_cast<int>(wholeSeconds % 60));
    return buffer;
}

SearchDriver::SearchDriver(const SearchSettings& settings, Progress& progress, RowSink& rows)
    : settings_(settings), progress_(progress), rows_(rows)
{
}

SearchStatistics SearchDriver::runSearch(const SearchRequest& request)
{
    SearchStatistics stats;
    Stopwatch stopwatch;
    stopwatch.start();

    // All four lists are cleared, including those this request does not search.
    for (ResultKind kind : {ResultKind::Duplicates, ResultKind::ByMask, ResultKind::BySize, ResultKind::Old})
        rows_.clearRows(kind);
    // Resolved once, as the scope is: an exclusion named through a link
    // still matches the rows' paths.
    const std::vector<std::string> duplicatesExcluded = resolvedExclusions(settings_.duplicatesExcludeDirs);
    const std::vector<std::string> maskExcluded = resolvedExclusions(settings_.maskExcludeDirs);
    const std::vector<std::string> oldExcluded = resolvedExclusions(settings_.oldExcludeDirs);

    progress_.setAnimation(true);
    progress_.cancel.store(false);
    progress_.show();
    progress_.setPhase(text::Analysing);

    // One walk feeds every finder; the walker never lists a folder twice.
    ScanList list;
    FolderWalker walker(&progress_);
    WalkOptions walkOptions;
    const bool emptyFolders = request.bySize && settings_.findEmptyFolders;
    const bool duplicateFolders = request.duplicates && settings_.findDuplicateFolders;
    // Folders are listed only when the mask search, the empty-folder search or the
    // identical-folder search will use them.
    walkOptions.includeFolders = request.byMask || emptyFolders || duplicateFolders;
    walkOptions.recurse = request.subfolders;
    walkOptions.highSecurity = settings_.securityLevel != 0;
    walkOptions.includeHidden = settings_.searchHidden;
    // What earlier searches learnt spares reading files that did not change.
    std::optional<FingerprintCache> cache;
    if (request.duplicates && settings_.useCache) {
        // A nonzero cacheClockNs in the request replaces the wall clock.
        const std::int64_t now = request.cacheClockNs != 0 ? request.cacheClockNs : wallClockNs();
        cache.emplace(request.cacheFolder.empty() ? defaultCacheFolder() : request.cacheFolder,
                      prefixLengthForMode(settings_.fundDuplicatesMode), now);
        cache->load();
    }
    // The duplicate search's first reads begin while the walk is still going.
    std::optional<EarlyFingerprinter> fingerprinter;
    if (request.duplicates) {
        fingerprinter.emplace(prefixLengthForMode(settings_.fundDuplicatesMode), duplicatesExcluded,
                              cache ? &*cache : nullptr);
        walkOptions.fingerprinter = &*fingerprinter;
    }
    walkOptions.observer = request.observer;
    for (const std::string& folder : request.scope) {
        stats.analysed += walker.walk(folder, list, walkOptions);
        if (!walker.topFolderReadable())
            stats.unreadableScope.push_back(folder);
    }
    // Ending the fingerprinter here closes its work before the finders use the list.
    fingerprinter.reset();
    stats.skipped = walker.skipped();
    stats.protectedLeftOut = walker.protectedLeftOut();
    progress_.setFolder("");
    progress_.setAnimation(false);

    // A finder that is not requested, or one reached after a cancel, does not run; each finder's
    // unreadable files add to the skipped count.
    auto runFinder = [&](bool enabled, ResultKind kind, auto&& finder) {
        if (!enabled || progress_.cancelled())
            return;
        rows_.finderStarted(kind);
        stats.skipped += finder().unreadable;
    };
    // Proved before any finder reorders or takes from the list.
    std::vector<FileEntry> emptyFolderEntries;
    if (emptyFolders && !progress_.cancelled())
        emptyFolderEntries = findEmptyFolders(list, progress_);
    progress_.setFolder("");

    runFinder(request.byMask, ResultKind::ByMask, [&] {
        return findByMask(list, {settings_.patterns, maskExcluded}, progress_, rows_);
    });
    runFinder(request.bySize, ResultKind::BySize, [&] {
        SizeOptions options{settings_.findFiles, settings_.bySize, settings_.lessThen == 1, settings_.size};
        return findBySize(list, options, progress_, rows_, emptyFolderEntries);
    });
    runFinder(request.duplicates, ResultKind::Duplicates, [&] {
        DuplicateOptions options{prefixLengthForMode(settings_.fundDuplicatesMode),
                                 duplicatesExcluded, settings_.view.duplicatesColor,
                                 settings_.view.defaultColor};
        options.cache = cache ? &*cache : nullptr;
        options.readAgainWholeUpTo = static_cast<std::uint64_t>(settings_.readAgainWholeKb) * 1024u;
        // The duplicate finder may treat the list as used for the last time only when neither the
        // identical-folder search nor the old-files search reads it afterwards.
        options.lastUseOfList = !duplicateFolders && !request.old;
        FinderResult result;
        if (!duplicateFolders) {
            result = findDuplicates(list, options, progress_, rows_);
        } else {
            // The groups are collected instead of being shown, so that reportIdenticalFolders can
            // report folders first and the remaining file groups after them.
            GroupCollector groups;
            result = findDuplicates(list, options, progress_, groups);
            // After a cancel, nothing collected is passed on to the rows.
            if (!progress_.cancelled())
                reportIdenticalFolders(list, groups, options, progress_, rows_);
        }
        stats.earlierProofGroups = result.earlierProofGroups;
        // What was read and proved holds even after a cancel.
        if (cache)
            cache->save();
        return result;
    });
    if (!request.byMask) {
        // Folders were listed only for the empty or identical folders: the
        // old-files search reports none.
        for (std::size_t i = 0; i < list.slots(); ++i)
            if (list[i].isFolder())
                list.take(i);
        // Compacting drops the folders that were just taken, before findOld walks the list.
        list.compact();
    }
    runFinder(request.old, ResultKind::Old, [&] {
        OldOptions options{settings_.byDays, settings_.days, settings_.months, oldExcluded, 0};
        return findOld(list, options, progress_, rows_);
    });

    progress_.hide();
    stopwatch.stop();
    stats.seconds = stopwatch.elapsed();
    stats.cancelled = progress_.cancelled();
    // The totals come from the row sink, so they count whatever each finder reported, even after a
    // cancel.
    for (int k = 0; k < kResultKindCount; ++k) {
        stats.rows[k] = rows_.rowCount(static_cast<ResultKind>(k));
        stats.sizeOnDisk[k] = rows_.totalSizeOnDisk(static_cast<ResultKind>(k));
    }
    return stats;
}

}  // namespace dw
