#pragma once

#include <filesystem>

#include "core/result.h"

namespace mivodesk_lib {

// The app's per-user folders, both named by the build's data folder (the
// application identifier in the release build, a name of its own in the test
// build): its data (web storage and the key-value store files) under the XDG
// data directory, and its caches under the XDG cache directory. Neither is
// created here.
std::filesystem::path app_data_dir();
std::filesystem::path app_cache_dir();

// Makes `dir` (with any missing parents) when it does not exist, and leaves
// it with mode 0700 in every case: the web storage in the data folder holds
// the sign-in token, and a folder made before us (by an older version, a
// backup tool, a umask of 022) would otherwise let every local user read it.
// A folder that is not ours, or not a folder, is an error.
Result<void> make_user_only_dir(const std::filesystem::path& dir);

}  // namespace mivodesk_lib
