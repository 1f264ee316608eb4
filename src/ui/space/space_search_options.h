#pragma once

#include "engine/search/search_driver.h"
#include "engine/settings/search_settings.h"
#include "engine/space/space_mapper.h"

namespace dw::ui {

// The space map's options for a search: a folder shows as excluded when
// every list the search fills leaves it out (the size list has no
// exclusions, so with it nothing is); mounts inside are never entered.
dw::SpaceOptions spaceOptionsFor(const dw::SearchSettings& settings, const dw::SearchRequest& request);

}  // namespace dw::ui
