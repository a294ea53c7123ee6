/*
 * Tests remove_inspector_variables on a null-terminated array of C strings, as the process
 * environment is laid out, by checking which entries are left and in what order. The helper builds
 * that array from a vector of strings, lets the function rearrange it, then reads entries back up
 * to the null entry. The cases cover a normal build, a test build that keeps one variable, and
 * empty or null input.
 */
#include "config/inspector_env.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace mivodesk_lib {
namespace {

// What is left of an environment after the removal, in order.
std::vector<std::string> left_of(std::vector<std::string> entries, bool keep_webdriver_target) {
  // The vector is taken by value, so each data() pointer is writable and refers into this call's
  // own copy; the vector is not resized afterwards, so the pointers stay valid.
  std::vector<char*> env;
  for (std::string& e : entries) env.push_back(e.data());
  // The trailing null entry marks the end, as in the environment array; reading back below stops
  // there.
  env.push_back(nullptr);
  remove_inspector_variables(env.data(), keep_webdriver_target);
  std::vector<std::string> left;
  for (char** e = env.data(); *e != nullptr; ++e) left.emplace_back(*e);
  return left;
}

// Mixes exact inspector names with a longer name sharing their prefix, an unrelated WEBKIT_
// variable and a duplicate, so the expected lists show that whole names are matched and that every
// copy goes.
const std::vector<std::string> kStarted = {
    "WEBKIT_INSPECTOR_HTTP_SERVER=127.0.0.1:9222",
    "PATH=/usr/bin",
    "WEBKIT_INSPECTOR_SERVER=127.0.0.1:9223",
    "WEBKIT_INSPECTOR_SERVER_X=kept",  // another name that merely begins alike
    "WEBKIT_SKIA_ENABLE_CPU_RENDERING=1",
    "WEBKIT_INSPECTOR_HTTP_SERVER=127.0.0.1:9224",  // a second copy
    "HOME=/home/user",
};

TEST(InspectorEnv, ReleaseRemovesEveryInspectorVariable) {
  EXPECT_EQ(left_of(kStarted, false),
            (std::vector<std::string>{"PATH=/usr/bin", "WEBKIT_INSPECTOR_SERVER_X=kept",
                                      "WEBKIT_SKIA_ENABLE_CPU_RENDERING=1", "HOME=/home/user"}));
}

// With the flag set, WEBKIT_INSPECTOR_SERVER survives while both copies of the HTTP server
// variable are still removed.
TEST(InspectorEnv, TestBuildKeepsOnlyTheWebDriverTarget) {
  EXPECT_EQ(left_of(kStarted, true),
            (std::vector<std::string>{"PATH=/usr/bin", "WEBKIT_INSPECTOR_SERVER=127.0.0.1:9223",
                                      "WEBKIT_INSPECTOR_SERVER_X=kept",
                                      "WEBKIT_SKIA_ENABLE_CPU_RENDERING=1", "HOME=/home/user"}));
}

TEST(InspectorEnv, EmptyAndMissingEnvironments) {
  EXPECT_TRUE(left_of({}, false).empty());
  // A null array must be accepted without touching memory.
  remove_inspector_variables(nullptr, false);
}

}  // namespace
}  // namespace mivodesk_lib
