#include "config/app_dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "config/app_config.h"

namespace mivodesk_lib {
namespace {

std::filesystem::path home_dir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') return home;
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    return entry->pw_dir;
  }
  return "/";
}

// An XDG base directory: the variable when it holds an absolute path (a
// relative one is ignored, as the XDG rules say), else the default under HOME.
std::filesystem::path xdg_dir(const char* variable, const char* fallback) {
  std::filesystem::path base;
  if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') {
    base = value;
  } else {
    base = home_dir() / fallback;
  }
  return base / std::string(app_config().identifier);
}

}  // namespace

std::filesystem::path app_data_dir() { return xdg_dir("XDG_DATA_HOME", ".local/share"); }

std::filesystem::path app_cache_dir() { return xdg_dir("XDG_CACHE_HOME", ".cache"); }

}  // namespace mivodesk_lib
