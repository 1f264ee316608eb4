#pragma once

// Which of the settings' exclusion folders bear on a search: a search that
// finds nothing because the settings leave its folder out must be able to
// say why.

#include "engine/results/result_list.h"
#include "engine/search/search_driver.h"
#include "engine/settings/search_settings.h"

#include <string>
#include <vector>

namespace dw {

// One exclusion folder of the settings, as they name it, that meets the
// scope: it holds a scope folder whole (`wholeScope`) or lies inside one.
// `kinds` are the requested lists it leaves the folder out of.
struct ScopeExclusion {
    std::string folder;
    bool wholeScope = false;
    std::vector<ResultKind> kinds;
};

// The exclusions of `settings` (duplicates, mask and old lists) that meet
// `request`'s scope, for the kinds the request searches, matched as the walk
// matches them (resolvedExclusions, isInExcludedFolder), in the order the
// settings list them. "/" as an exclusion excludes nothing. Reads nothing
// but the links an exclusion is named through; changes nothing.
std::vector<ScopeExclusion> exclusionsMeetingScope(const SearchSettings& settings, const SearchRequest& request);

}  // namespace dw
