#pragma once

#include <filesystem>
#include <string_view>

namespace mivodesk_lib::store {

// The folder of the store files: the app's per-user data folder.
std::filesystem::path default_data_dir();

// A store name is a plain file name directly inside the data folder: not
// empty, at most 255 bytes, without "/", "\" or NUL, and not beginning with
// "." (which also rules out "." and ".." and keeps the save's temporary files,
// which begin with ".", apart from the stores).
bool valid_store_name(std::string_view name);

}  // namespace mivodesk_lib::store
