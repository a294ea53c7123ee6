#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace mivodesk_lib::store {

// Arrays and objects nested deeper than this make a store file damaged.
inline constexpr std::size_t kMaxStoreDepth = 512;

// Reads a store file. A missing file is an empty store. A file that cannot be
// read, is not a regular file, is not JSON, does not hold a JSON object or
// nests deeper than kMaxStoreDepth gives an error text and is left as it is,
// so that nothing can later save over it unseen.
Result<nlohmann::json> read_store_file(const std::filesystem::path& dir, const std::string& name);

// Replaces dir/name with `bytes` so that a crash at any moment leaves either
// the old file or the new one, never a mix: the bytes go to a temporary file
// in the same folder, which is synced and then renamed over the old file, and
// the folder is synced so the rename itself lasts. The folder is created (mode
// 0700, with any missing parents) when it does not exist. `before_rename`
// runs between the sync and the rename (tests use it to crash there).
// Fails with an error text when the file could not be written.
// The beginning of the name of every temporary file that a save of `name`
// makes: "." and the store's name (cut so that the whole fits in a file
// name), followed by "." and six characters that the save picks.
std::string temporary_prefix(const std::string& name);

// Removes the temporary files that saves of `name` left in `dir` when they
// were cut off (a crash, a kill) between creating and renaming them. Only
// call it while no save of this store, nor of another store whose name gives
// the same temporary prefix, is under way. Returns how many were removed;
// files that cannot be removed stay.
std::size_t remove_stale_temporaries(const std::filesystem::path& dir, const std::string& name);

Result<void> write_file_atomically(const std::filesystem::path& dir, const std::string& name,
                                   std::string_view bytes,
                                   const std::function<void()>& before_rename = {});

}  // namespace mivodesk_lib::store
