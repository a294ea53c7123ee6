/*
 * Supplies the folder that holds the store files and checks store names against the rules in the
 * header.
 */
#include "services/store_paths.h"

#include "config/app_dirs.h"

namespace mivodesk_lib::store {

std::filesystem::path default_data_dir() { return app_data_dir(); }

bool valid_store_name(std::string_view name) {
  // The explicit length 3 keeps the NUL byte in the set of characters searched for.
  return !name.empty() && name.size() <= 255 && name.front() != '.' &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

}  // namespace mivodesk_lib::store
