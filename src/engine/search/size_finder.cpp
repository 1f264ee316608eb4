#include "engine/search/finders.h"

#include "engine/texts.h"

#include <unordered_set>

namespace dw {

FinderResult findBySize(ScanList& list, const SizeOptions& options, Progress& progress,
                        RowSink& rows, const std::vector<FileEntry>& emptyFolders)
{
    FinderResult result;
    progress.setPhase(text::SearchBySize);
    progress.setAnimation(true);
    list.sortBySize();
    const std::size_t n = list.slots();

    // A listed file stays in the list: the duplicate search after this one
    // must still put it in its group (the biggest files are the likeliest
    // copies worth removing).
    auto report = [&](std::size_t i) {
        rows.addRow(ResultKind::BySize, list[i], 0, 0, 0);
        result.reportedBytes += list[i].size;
    };

    std::unordered_set<std::string> reportedFolders;
    for (const FileEntry& folder : emptyFolders) {
        rows.addRow(ResultKind::BySize, folder, 0, 0, 0);
        reportedFolders.insert(folder.path());
    }
    // Empty files first; other folders and (with FindFiles off) empty files stay.
    std::size_t first = 0;
    for (; first < n && list[first].size == 0; ++first) {
        if (!list[first].isFolder()) {
            if (options.findEmpty)
                report(first);
        } else if (reportedFolders.count(list[first].path())) {
            list.take(first);  // reported above
        }
        if (progress.cancelled()) {
            progress.hide();
            list.compact();
            return result;
        }
    }

    if (options.bySize) {
        const std::uint64_t threshold = options.thresholdKb * 1000;
        if (!options.smallerThan) {
            for (std::size_t i = n; i-- > 0 && list[i].size > threshold;) {
                if (!list[i].isFolder())
                    report(i);
                if (progress.cancelled()) {
                    progress.hide();
                    break;
                }
            }
        } else {
            // Empty files already listed above are not listed twice.
            for (std::size_t i = options.findEmpty ? first : 0; i < n && list[i].size < threshold; ++i) {
                if (!list[i].isFolder())
                    report(i);
                if (progress.cancelled()) {
                    progress.hide();
                    break;
                }
            }
        }
    }
    list.compact();
    return result;
}

}  // namespace dw
