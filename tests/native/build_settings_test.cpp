#include "config/build_settings.h"

#include <string_view>

#include <gtest/gtest.h>

namespace mivodesk_lib {
namespace {

// The values the product fixes, checked once, here, against what the build
// was given. Every other test takes them from the build's settings, so that
// `make unit` can run the pages' tests with every setting changed.
TEST(BuildSettingsTest, HoldTheProductsFixedValues) {
  EXPECT_EQ(std::string_view(build_settings::kVersion), "0.1.0");
  EXPECT_EQ(std::string_view(build_settings::kIdentifier), "im.mivo.desktop");
  EXPECT_EQ(build_settings::kLocalServicePort, 18789);
  EXPECT_EQ(build_settings::kPetWindowWidth, 160);
  EXPECT_EQ(build_settings::kPetWindowHeight, 200);
  EXPECT_EQ(build_settings::kPanelWindowWidth, 380);
  EXPECT_EQ(build_settings::kPanelWindowHeight, 520);
}

}  // namespace
}  // namespace mivodesk_lib
