/*
 * Checks the rules that decide whether GL drawing is done in software, and which environment
 * settings follow from that. Each test builds a fake environment lookup from a map and passes a
 * list of render-node driver names. gl_is_software judges from both. render_env_settings returns
 * name/value pairs to set, leaving out any variable the lookup already reports.
 */
#include "config/render_rules.h"

#include <map>

#include <gtest/gtest.h>

namespace mivodesk_lib {
namespace {

// The map is moved into the returned lookup, so the lookup outlives the caller's map. A name
// absent from the map reads as unset (nullopt), while a name mapped to an empty string counts as
// set.
EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

struct SoftwareCase {
  const char* what;
  std::map<std::string, std::string> env;
  std::vector<std::string> drivers;
  bool software;
};

// The variables outweigh the driver list: LIBGL_ALWAYS_SOFTWARE of 1 or TRUE, or a GALLIUM_DRIVER
// of llvmpipe or softpipe, means software even with a real driver listed. An unreadable (empty)
// driver name counts as hardware.
TEST(RenderRules, TellsSoftwareGlFromHardware) {
  const SoftwareCase cases[] = {
      {"no render node at all (a VM, Xvfb without a GPU)", {}, {}, true},
      {"only the kernel's virtual devices", {}, {"vgem", "vkms"}, true},
      {"an Intel GPU", {}, {"i915"}, false},
      {"a virtual and a real device", {}, {"vgem", "amdgpu"}, false},
      {"a render node whose driver cannot be read", {}, {""}, false},
      {"Mesa told to draw in software", {{"LIBGL_ALWAYS_SOFTWARE", "1"}}, {"i915"}, true},
      {"Mesa's yes in capitals", {{"LIBGL_ALWAYS_SOFTWARE", "TRUE"}}, {"i915"}, true},
      {"Mesa told not to", {{"LIBGL_ALWAYS_SOFTWARE", "0"}}, {"i915"}, false},
      {"llvmpipe chosen by name", {{"GALLIUM_DRIVER", "llvmpipe"}}, {"nouveau"}, true},
      {"softpipe chosen by name", {{"GALLIUM_DRIVER", "softpipe"}}, {"nouveau"}, true},
      {"a hardware gallium driver chosen", {{"GALLIUM_DRIVER", "radeonsi"}}, {"amdgpu"}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gl_is_software(env_of(c.env), c.drivers), c.software) << c.what;
  }
}

// With no drivers and nothing set, both settings come back in this order, so they are checked by
// position.
TEST(RenderRules, SoftwareGlGetsTheCpuRasteriserAndOneLlvmpipeThread) {
  const auto settings = render_env_settings(env_of({}), {});
  ASSERT_EQ(settings.size(), 2u);
  EXPECT_EQ(settings[0].name, "WEBKIT_SKIA_ENABLE_CPU_RENDERING");
  EXPECT_EQ(settings[0].value, "1");
  EXPECT_EQ(settings[1].name, "LP_NUM_THREADS");
  EXPECT_EQ(settings[1].value, "1");
}

TEST(RenderRules, HardwareGlGetsNothing) {
  EXPECT_TRUE(render_env_settings(env_of({}), {"i915"}).empty());
  EXPECT_TRUE(render_env_settings(env_of({}), {"nvidia"}).empty());
}

TEST(RenderRules, NeverReplacesWhatTheUserSet) {
  const auto kept_threads = render_env_settings(env_of({{"LP_NUM_THREADS", "4"}}), {});
  ASSERT_EQ(kept_threads.size(), 1u);
  EXPECT_EQ(kept_threads[0].name, "WEBKIT_SKIA_ENABLE_CPU_RENDERING");

  // Set to an empty value is set too: the user asked for the engine's own default.
  const auto kept_cpu = render_env_settings(env_of({{"WEBKIT_SKIA_ENABLE_CPU_RENDERING", ""}}), {});
  ASSERT_EQ(kept_cpu.size(), 1u);
  EXPECT_EQ(kept_cpu[0].name, "LP_NUM_THREADS");

  EXPECT_TRUE(render_env_settings(
                  env_of({{"LP_NUM_THREADS", "2"}, {"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "0"}}), {})
                  .empty());
}

}  // namespace
}  // namespace mivodesk_lib
