#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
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

constexpr const char* kDamaged =
    "store device.json is damaged (its file does not hold a JSON object); the file was left as it "
    "is";

class StoreFileLimitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string dir = (fs::temp_directory_path() / "mivo-store-limits-XXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    dir_ = dir;
    service_ = make_store_service(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }

  fs::path dir_;
  std::unique_ptr<ShellService> service_;
};

// Nesting that would overflow the stack of whoever copies or prints the value
// is refused as damage; nesting that a store plausibly holds still loads.
TEST_F(StoreFileLimitsTest, RefusesAFileNestedTooDeeply) {
  const std::size_t depth = 100000;
  for (const auto& [open, close] : {std::pair{"[", "]"}, std::pair{"{\"a\":", "}"}}) {
    std::string text = "{\"k\":";
    for (std::size_t i = 0; i < depth; ++i) text += open;
    for (std::size_t i = 0; i < depth; ++i) text += close;
    text += "}";
    write("device.json", text);
    Answer loaded = call(*service_, "store:load", {{"name", "device.json"}});
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error(), kDamaged);
    EXPECT_EQ(fs::file_size(dir_ / "device.json"), text.size());
  }

  // Brackets inside strings are text, not nesting.
  write("device.json", "{\"k\": \"" + std::string(depth, '[') + "\", \"q\": \"\\\"[[\"}");
  Answer loaded = call(*service_, "store:load", {{"name", "device.json"}});
  ASSERT_TRUE(loaded.ok()) << loaded.error();

  std::string nested = "{\"k\":";
  for (int i = 0; i < 100; ++i) nested += "[";
  for (int i = 0; i < 100; ++i) nested += "]";
  write("nested.json", nested + "}");
  EXPECT_TRUE(call(*service_, "store:load", {{"name", "nested.json"}}).ok());
}

// A FIFO would block the reader until some writer comes; anything but a
// regular file is refused at once and left where it is.
TEST_F(StoreFileLimitsTest, RefusesAFifoOrFolderWithoutBlocking) {
  ASSERT_EQ(mkfifo((dir_ / "device.json").c_str(), 0600), 0);
  fs::create_directory(dir_ / "folder.json");
  for (const char* name : {"device.json", "folder.json"}) {
    SCOPED_TRACE(name);
    auto answer = std::async(std::launch::async, [this, name] {
      return call(*service_, "store:load", {{"name", name}});
    });
    if (answer.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      // A writer that comes and goes ends the blocked read, and the test.
      ::close(::open((dir_ / name).c_str(), O_WRONLY | O_NONBLOCK));
      FAIL() << "the load blocked";
    }
    Answer loaded = answer.get();
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error(), std::string("cannot read store ") + name + ": not a regular file");
  }
  EXPECT_TRUE(fs::is_fifo(dir_ / "device.json"));
}

// Every name that a load accepts can be saved, up to the longest file name.
TEST_F(StoreFileLimitsTest, SavesTheLongestNameThatLoads) {
  for (std::size_t length : {200u, 247u, 248u, 250u, 255u}) {
    SCOPED_TRACE(length);
    const std::string name(length, 'n');
    Answer loaded = call(*service_, "store:load", {{"name", name}});
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    const json rid = loaded.value();
    ASSERT_TRUE(call(*service_, "store:set", {{"rid", rid}, {"key", "k"}, {"value", 1}}).ok());
    Answer saved = call(*service_, "store:save", {{"rid", rid}});
    EXPECT_TRUE(saved.ok()) << saved.error();
    EXPECT_TRUE(fs::is_regular_file(dir_ / name));
  }
  // No temporary file is left behind.
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(dir_))
    files += entry.path().filename().string().front() == '.';
  EXPECT_EQ(files, 0u);
}

}  // namespace
}  // namespace mivodesk_lib
