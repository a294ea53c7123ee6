// A save cut off between making its temporary file and renaming it leaves that
// file behind; the store removes such leftovers when it is next opened, and
// nothing else that merely looks alike.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "service_call.h"
#include "services/store_file.h"
#include "services/store_service.h"

namespace mivodesk_lib {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::call;

class StoreStaleTemporaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string dir = (fs::temp_directory_path() / "mivo-store-stale-XXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    dir_ = dir;
    service_ = make_store_service(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void plant(const std::string& name, const std::string& text = "{\"half\":") {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  Answer load(const std::string& name) { return call(*service_, "store:load", {{"name", name}}); }

  fs::path dir_;
  std::unique_ptr<ShellService> service_;
};

TEST_F(StoreStaleTemporaryTest, OpeningAStoreRemovesTheTemporariesItsCutOffSavesLeft) {
  plant("device.json", "{\"device_id\": \"kept\"}");
  plant(".device.json.a1B2c3");
  plant(".device.json.ZZZZZZ");
  // Look-alikes: another store's, a longer or shorter tail, no leading dot,
  // a folder and a link of the right name.
  const std::string others[] = {".chat.json.a1B2c3", ".device.json.a1B2c3d", ".device.json.a1B2c",
                                "device.json.a1B2c3"};
  for (const auto& other : others) plant(other);
  fs::create_directory(dir_ / ".device.json.folder");
  fs::create_symlink(dir_ / "device.json", dir_ / ".device.json.linked");

  Answer loaded = load("device.json");
  ASSERT_TRUE(loaded.ok()) << loaded.error();

  EXPECT_FALSE(fs::exists(dir_ / ".device.json.a1B2c3"));
  EXPECT_FALSE(fs::exists(dir_ / ".device.json.ZZZZZZ"));
  for (const auto& other : others) EXPECT_TRUE(fs::exists(dir_ / other)) << other;
  EXPECT_TRUE(fs::is_directory(dir_ / ".device.json.folder"));
  EXPECT_TRUE(fs::is_symlink(dir_ / ".device.json.linked"));
  Answer got = call(*service_, "store:get", {{"rid", loaded.value()}, {"key", "device_id"}});
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got.value(), json::array({"kept", true}));
}

TEST_F(StoreStaleTemporaryTest, ADamagedOrMissingStoreLosesItsLeftoversToo) {
  plant("chat.json", "not json");
  plant(".chat.json.q9w8e7");
  plant(".fresh.json.q9w8e7");
  EXPECT_FALSE(load("chat.json").ok());
  EXPECT_TRUE(load("fresh.json").ok());
  EXPECT_FALSE(fs::exists(dir_ / ".chat.json.q9w8e7"));
  EXPECT_FALSE(fs::exists(dir_ / ".fresh.json.q9w8e7"));
  EXPECT_TRUE(fs::exists(dir_ / "chat.json"));
}

TEST_F(StoreStaleTemporaryTest,
       ASaveStillLeavesNoTemporaryAndLeftoversOfLongNamesSharingACutAreKept) {
  // Two names that share the part kept in their temporaries' names: while one
  // is open, opening the other must not remove what a save of the first makes.
  const std::string first = std::string(250, 'a') + "1";
  const std::string second = std::string(250, 'a') + "2";
  ASSERT_EQ(store::temporary_prefix(first), store::temporary_prefix(second));
  Answer opened = load(first);
  ASSERT_TRUE(opened.ok()) << opened.error();
  const std::string in_flight = store::temporary_prefix(first) + ".r4nd0m";
  plant(in_flight);
  ASSERT_TRUE(load(second).ok());
  EXPECT_TRUE(fs::exists(dir_ / in_flight));

  ASSERT_TRUE(store::write_file_atomically(dir_, "device.json", "{}").ok());
  for (const auto& entry : fs::directory_iterator(dir_)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".device.json")) << entry.path();
  }
}

}  // namespace
}  // namespace mivodesk_lib
