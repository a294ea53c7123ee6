#pragma once

#include <webkit2/webkit2.h>

#include "assets/asset_table.h"
#include "core/owned.h"

namespace mivodesk_lib {

// The one web context of both windows: pages served from the asset table, and
// web storage kept under the user's data directory so both windows share it
// and it survives restarts.
GObjectPtr<WebKitWebContext> create_web_context(const AssetTable& assets);

// Settings shared by both web views.
GObjectPtr<WebKitSettings> create_web_settings();

}  // namespace mivodesk_lib
