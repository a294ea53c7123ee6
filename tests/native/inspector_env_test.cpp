#include "config/inspector_env.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace mivodesk_lib {
namespace {

const char* const kHttpInspector = "WEBKIT_INSPECTOR_HTTP_SERVER";
const char* const kInspector = "WEBKIT_INSPECTOR_SERVER";

void set_both() {
  ::setenv(kHttpInspector, "127.0.0.1:9222", 1);
  ::setenv(kInspector, "127.0.0.1:9223", 1);
}

TEST(InspectorEnv, ReleaseRemovesEveryInspectorVariable) {
  set_both();
  ::setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 1);
  remove_inspector_variables(false);
  EXPECT_EQ(std::getenv(kHttpInspector), nullptr);
  EXPECT_EQ(std::getenv(kInspector), nullptr);
  // The engine's other variables are not the inspector's business.
  EXPECT_STREQ(std::getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING"), "1");
  ::unsetenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING");
}

TEST(InspectorEnv, TestBuildKeepsOnlyTheWebDriverTarget) {
  set_both();
  remove_inspector_variables(true);
  EXPECT_EQ(std::getenv(kHttpInspector), nullptr);
  EXPECT_STREQ(std::getenv(kInspector), "127.0.0.1:9223");
  ::unsetenv(kInspector);
}

}  // namespace
}  // namespace mivodesk_lib
