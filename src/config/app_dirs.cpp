#include "config/app_dirs.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "config/build_settings.h"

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
  return base / build_settings::kDataFolder;
}

}  // namespace

std::filesystem::path app_data_dir() { return xdg_dir("XDG_DATA_HOME", ".local/share"); }

std::filesystem::path app_cache_dir() { return xdg_dir("XDG_CACHE_HOME", ".cache"); }

Result<void> make_user_only_dir(const std::filesystem::path& dir) {
  const auto failed = [&dir](const char* what, int error) {
    return Result<void>::error(std::string(what) + " " + dir.string() + ": " +
                               std::strerror(error));
  };
  std::error_code made;
  std::filesystem::create_directories(dir, made);
  // The mode is set on the open folder, so that what is changed is the
  // folder that was checked, even if the path is swapped meanwhile.
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return failed("cannot open the folder", made ? made.value() : errno);
  struct stat info {};
  int error = 0;
  if (::fstat(fd, &info) != 0) {
    error = errno;
  } else if (info.st_uid != ::geteuid()) {
    error = EPERM;
  } else if ((info.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
    error = errno;
  }
  ::close(fd);
  if (error != 0) return failed("cannot make the folder private", error);
  return {};
}

}  // namespace mivodesk_lib
