/*
 * Finds which exclusion folders of the settings bear on a request's scope, so that an empty result
 * can be explained. Each exclusion folder of each requested list is resolved into its forms and
 * rated against every scope folder, keeping the best rating. Folders that meet any scope are
 * merged by their settings text into one ScopeExclusion that gathers the kinds it affects.
 */
#include "engine/search/scope_exclusions.h"

#include "engine/search/folder_walker.h"

#include <algorithm>
#include <utility>

namespace dw {

namespace {

// How `exclusion` (with its resolved forms) meets `scopeFolder`: 2 when it
// holds the folder whole, 1 when it lies inside it, 0 when they do not meet.
int howItMeets(const std::vector<std::string>& exclusion, const std::string& scopeFolder)
{
    // Trailing slashes are trimmed, but "/" itself is kept.
    std::string scope = scopeFolder;
    while (scope.size() > 1 && scope.back() == '/')
        scope.pop_back();
    if (isInExcludedFolder(exclusion, scope))
        return 2;
    for (const std::string& form : exclusion) {
        std::string folder = form;
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        // An exclusion of "/" or of empty text is skipped here, but a scope of "/" still has every
        // other form lying inside it.
        if (folder == "/" || folder.empty())
            continue;  // excludes nothing
        // With the scope as the only exclusion, the helper tells whether this form lies inside the
        // scope.
        if (scope == "/" || isInExcludedFolder({scope}, folder))
            return 1;
    }
    return 0;
}

}  // namespace

std::vector<ScopeExclusion> exclusionsMeetingScope(const SearchSettings& settings, const SearchRequest& request)
{
    // A null list stands for a kind the request does not search.
    const std::pair<ResultKind, const std::vector<std::string>*> lists[] = {
        {ResultKind::Duplicates, request.duplicates ? &settings.duplicatesExcludeDirs : nullptr},
        {ResultKind::ByMask, request.byMask ? &settings.maskExcludeDirs : nullptr},
        {ResultKind::Old, request.old ? &settings.oldExcludeDirs : nullptr},
    };
    std::vector<ScopeExclusion> found;
    for (const auto& [kind, folders] : lists) {
        if (!folders)
            continue;
        for (const std::string& folder : *folders) {
            const std::vector<std::string> forms = resolvedExclusions({folder});
            int meets = 0;
            // The best rating over all scope folders counts, so holding one scope whole outranks
            // lying inside another.
            for (const std::string& scope : request.scope)
                meets = std::max(meets, howItMeets(forms, scope));
            if (meets == 0)
                continue;
            // The same folder named in two lists becomes one entry that carries both kinds.
            auto same = std::find_if(found.begin(), found.end(),
                                     [&](const ScopeExclusion& known) { return known.folder == folder; });
            if (same == found.end())
                same = found.insert(found.end(), ScopeExclusion{folder, false, {}});
            // Once any list meets a scope whole, the entry stays marked whole.
            same->wholeScope = same->wholeScope || meets == 2;
            if (std::find(same->kinds.begin(), same->kinds.end(), kind) == same->kinds.end())
                same->kinds.push_back(kind);
        }
    }
    return found;
}

}  // namespace dw
