/*
 * Compacts the environment array in place, dropping the inspector variables.
 */
#include "config/inspector_env.h"

#include <string_view>

namespace mivodesk_lib {
namespace {

// Only the exact name followed by '=' matches; a longer name with the same prefix does not.
bool names(std::string_view entry, std::string_view name) {
  return entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=';
}

}  // namespace

void remove_inspector_variables(char** env, bool keep_webdriver_target) {
  if (env == nullptr) return;
  // kept trails entry, so survivors move down in their order and the terminator lands after the
  // last one.
  char** kept = env;
  for (char** entry = env; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const bool inspector = names(text, "WEBKIT_INSPECTOR_HTTP_SERVER") ||
                           (!keep_webdriver_target && names(text, "WEBKIT_INSPECTOR_SERVER"));
    if (!inspector) *kept++ = *entry;
  }
  *kept = nullptr;
}

}  // namespace mivodesk_lib
