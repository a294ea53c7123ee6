#pragma once

#include <webkit2/webkit2.h>

#include "assets/asset_table.h"

namespace mivodesk_lib {

// Serves the asset table to every web view of `context` at mivo://app/.
// Requests for any other host are refused; a path with no file gets a 404.
void register_asset_scheme(WebKitWebContext* context, const AssetTable& table);

}  // namespace mivodesk_lib
