#pragma once

#include <filesystem>
#include <memory>

#include "services/service.h"

namespace mivodesk_lib {

// The pages' key-value store, the "store:" group: named stores of JSON values,
// each kept as one JSON object in a file of the data folder (see
// services/store_paths.h for the folder and the names allowed).
//   store:load {name}          -> resource id; reads the file once (a missing
//                                 file is an empty store; a damaged one fails
//                                 the load and is left untouched)
//   store:get_store {name}     -> the id of a loaded store, or null
//   store:get {rid, key}       -> [value, exists]
//   store:set {rid, key, value}, store:clear {rid}, store:reset {rid} -> null
//   store:has, store:delete {rid, key} -> whether the key was there
//   store:keys, store:values, store:entries ([[key, value], ...]), store:length {rid}
//   store:reload {rid}         -> null; reads the file again (on failure the
//                                 store in memory stays as it was)
//   store:save {rid}           -> null once the file is written (atomically,
//                                 on the task runtime)
// Changes live in memory until a save; nothing is saved on its own.
std::unique_ptr<ShellService> make_store_service();
std::unique_ptr<ShellService> make_store_service(std::filesystem::path data_dir);

}  // namespace mivodesk_lib
