#pragma once

#include "assets/asset_table.h"
#include "config/app_config.h"

namespace mivodesk_lib {

// Everything start-up hands to the shell: the configuration and the
// compiled-in assets.
struct AppContext {
  const AppConfig* config = nullptr;
  const AssetTable* assets = nullptr;
};

// Builds the context on a thread of its own with an 8 MiB stack and waits for
// it. A failure to start the thread or a failed build ends the process with
// status 101 after one line on standard error.
AppContext build_app_context_on_thread(const AssetTable& assets);

}  // namespace mivodesk_lib
