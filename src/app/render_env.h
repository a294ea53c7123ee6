#pragma once

namespace mivodesk_lib {

// Sets the web engine's rendering variables for this session's OpenGL (see
// config/render_rules.h). It must run before any web process is started,
// since each inherits the environment: run() calls it first. It looks only at
// the environment and at the render nodes' names in /dev/dri and /sys, which
// takes a few microseconds, so no OpenGL driver is loaded to decide.
void apply_render_env();

}  // namespace mivodesk_lib
