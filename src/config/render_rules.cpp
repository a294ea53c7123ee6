/*
 * Decides from environment variables and the render nodes' kernel drivers whether OpenGL runs in
 * software. Only then does it list the rendering variables the user has not already set.
 */
#include "config/render_rules.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace mivodesk_lib {
namespace {

// Each byte goes through unsigned char before tolower, because a negative char is outside
// tolower's domain. The comparisons below are therefore case-blind, so GALLIUM_DRIVER=LLVMpipe
// counts as software.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Mesa's reading of a boolean variable: only these words mean yes.
bool mesa_true(const std::optional<std::string>& value) {
  if (!value) return false;
  const std::string v = lower(*value);
  return v == "1" || v == "true" || v == "yes" || v == "y";
}

bool is_software_gallium(const std::optional<std::string>& value) {
  if (!value) return false;
  const std::string v = lower(*value);
  return v == "llvmpipe" || v == "softpipe" || v == "swrast";
}

// Kernel drivers whose render node has no OpenGL driver behind it.
constexpr std::array<std::string_view, 3> kVirtualDrivers{"vgem", "vkms", "simpledrm"};

bool is_graphics_device(const std::string& driver) {
  return std::find(kVirtualDrivers.begin(), kVirtualDrivers.end(), driver) == kVirtualDrivers.end();
}

}  // namespace

bool gl_is_software(const EnvLookup& env, const std::vector<std::string>& render_node_drivers) {
  if (mesa_true(env("LIBGL_ALWAYS_SOFTWARE"))) return true;
  if (is_software_gallium(env("GALLIUM_DRIVER"))) return true;
  // An empty list means there is no render node at all, and that counts as software. ["vgem"] is
  // software, while ["vgem", ""] is hardware, because the unread empty name is not one of the
  // virtual drivers.
  return std::none_of(render_node_drivers.begin(), render_node_drivers.end(), is_graphics_device);
}

std::vector<EnvSetting> render_env_settings(const EnvLookup& env,
                                            const std::vector<std::string>& render_node_drivers) {
  if (!gl_is_software(env, render_node_drivers)) return {};
  const std::array<EnvSetting, 2> wanted{{
      {"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1"},
      {"LP_NUM_THREADS", "1"},
  }};
  std::vector<EnvSetting> out;
  for (const EnvSetting& setting : wanted) {
    if (!env(setting.name)) out.push_back(setting);
  }
  return out;
}

}  // namespace mivodesk_lib
