#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mivodesk_lib {

// One variable of the environment and the value to give it.
struct EnvSetting {
  std::string name;
  std::string value;
};

// Reads one variable of the environment; nullopt when it is not set at all.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// Whether OpenGL in this session is drawn by the processor (Mesa's llvmpipe or
// softpipe) rather than a graphics driver. `render_node_drivers` names the
// kernel driver of each render node (/dev/dri/renderD*), an empty name where
// it could not be read. Mesa draws in software where it is told to, and where
// no render node of a real graphics device exists: the kernel's virtual
// devices (vgem, vkms) carry no OpenGL driver. A render node whose driver is
// unknown counts as hardware, so that a doubt never takes the software path.
bool gl_is_software(const EnvLookup& env, const std::vector<std::string>& render_node_drivers);

// The variables to set before the web engine starts its processes: with
// software OpenGL the engine draws its layers with its own CPU rasteriser
// (cheaper than drawing through llvmpipe) and llvmpipe keeps one thread (its
// default, one per core, costs more in hand-overs than a 160 x 200 window
// gains). None of them is set where the GL driver is hardware, and none that
// the user has set, even to an empty value, is changed.
std::vector<EnvSetting> render_env_settings(const EnvLookup& env,
                                            const std::vector<std::string>& render_node_drivers);

}  // namespace mivodesk_lib
