#pragma once

#include <filesystem>

namespace mivodesk_lib {

// The app's per-user folders, named by the application identifier: its data
// (web storage and the key-value store files) under the XDG data directory,
// and its caches under the XDG cache directory. Neither is created here.
std::filesystem::path app_data_dir();
std::filesystem::path app_cache_dir();

}  // namespace mivodesk_lib
