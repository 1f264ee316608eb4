/*
 * Works out the space map's options for a search from the settings' exclusion lists. Mounts inside
 * are never entered, and a size search keeps no exclusions. Otherwise each folder in a list that
 * the request fills is kept as excluded only when every filled list leaves it out, and each folder
 * is kept once.
 */
#include "ui/space/space_search_options.h"

#include "engine/search/folder_walker.h"

#include <algorithm>

namespace dw::ui {

dw::SpaceOptions spaceOptionsFor(const dw::SearchSettings& settings, const dw::SearchRequest& request)
{
    dw::SpaceOptions options;
    options.oneFileSystem = true;
    if (request.bySize)
        return options;
    std::vector<std::vector<std::string>> lists;
    if (request.duplicates)
        lists.push_back(dw::resolvedExclusions(settings.duplicatesExcludeDirs));
    if (request.byMask)
        lists.push_back(dw::resolvedExclusions(settings.maskExcludeDirs));
    if (request.old)
        lists.push_back(dw::resolvedExclusions(settings.oldExcludeDirs));
    if (lists.empty())
        return options;
    for (const auto& list : lists)
        for (const std::string& folder : list) {
            // Drops one trailing slash but keeps a lone "/": "/home/a/" becomes "/home/a", and "/"
            // stays as it is, because the bool subtracts 0 or 1.
            const std::string_view bare = std::string_view(folder).substr(0, folder.size() - (folder.size() > 1 && folder.back() == '/'));
            const bool everywhere = std::all_of(lists.begin(), lists.end(), [&](const auto& other) {
                return dw::isInExcludedFolder(other, bare);
            });
            if (everywhere && std::find(options.excluded.begin(), options.excluded.end(), folder) == options.excluded.end())
                options.excluded.push_back(folder);
        }
    return options;
}

}  // namespace dw::ui
