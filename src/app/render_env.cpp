/*
 * Collects the kernel driver name of each DRM render node and a reader for the current
 * environment. It hands both to render_env_settings and exports every setting that comes back.
 */
#include "app/render_env.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "config/render_rules.h"

namespace mivodesk_lib {
namespace {

// The kernel driver's name of a DRM device, from the link sysfs keeps for it;
// empty when it cannot be read.
std::string kernel_driver(const char* node) {
  const std::string link = std::string("/sys/class/drm/") + node + "/device/driver";
  char target[4096];
  // readlink does not terminate its result, so one byte of the buffer is kept free for the
  // terminator; a missing link gives an empty name.
  const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
  if (n <= 0) return {};
  target[n] = '\0';
  const char* slash = std::strrchr(target, '/');
  // The driver name is the last segment of the link target, e.g. "../../../bus/pci/drivers/i915"
  // gives "i915".
  return slash != nullptr ? slash + 1 : target;
}

std::vector<std::string> render_node_drivers() {
  std::vector<std::string> drivers;
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir("/dev/dri"), closedir);
  if (!dir) return drivers;
  while (const dirent* entry = readdir(dir.get())) {
    if (std::strncmp(entry->d_name, "renderD", 7) == 0) {
      // A node whose link cannot be read still adds an empty name, so the list holds one entry per
      // render node.
      drivers.push_back(kernel_driver(entry->d_name));
    }
  }
  return drivers;
}

}  // namespace

void apply_render_env() {
  const EnvLookup env = [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
  for (const EnvSetting& setting : render_env_settings(env, render_node_drivers())) {
    // The last argument 0 leaves any value already present in the environment in place.
    setenv(setting.name.c_str(), setting.value.c_str(), 0);
  }
}

}  // namespace mivodesk_lib
