/*
 * Tests the store service end to end through its JSON commands, together with its atomic file
 * writer, its file reader and its data-folder lookup. store:load opens a store by name and returns
 * a numeric id (rid) that the other commands take. Changes stay in memory until store:save writes
 * the file, and store:reload reads the file back. Each test uses a fresh temporary root whose data
 * folder does not exist at first.
 */
#include "services/store_service.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "service_call.h"
#include "services/store_file.h"
#include "services/store_paths.h"

namespace mivodesk_lib {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::call;

// Reads in binary mode, so bytes such as the 0xff in a damaged case compare exactly.
std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_text(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string dir = (fs::temp_directory_path() / "mivo-store-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    root_ = dir;
    data_dir_ = root_ / "share" / "im.mivo.desktop";  // not there yet
    service_ = make_store_service(data_dir_);
  }
  void TearDown() override { fs::remove_all(root_); }

  Answer op(const std::string& name, json args) { return call(*service_, name, args); }
  // On failure it flags the error and returns 0, so the caller still gets a number.
  std::uint32_t load(const std::string& name) {
    Answer a = op("store:load", {{"name", name}});
    EXPECT_TRUE(a.ok()) << a.error();
    return a.ok() ? a.value().get<std::uint32_t>() : 0;
  }

  fs::path root_;
  fs::path data_dir_;
  std::unique_ptr<ShellService> service_;
};

TEST_F(StoreTest, KeepsValuesAcrossSaveAndLoad) {
  std::uint32_t rid = load("device.json");
  // store:get answers with a pair: the value, and whether the key exists. A missing key gives
  // [null, false].
  EXPECT_EQ(op("store:get", {{"rid", rid}, {"key", "device_id"}}).value(),
            json::array({nullptr, false}));
  EXPECT_TRUE(
      op("store:set", {{"rid", rid}, {"key", "device_id"}, {"value", "3f1c0d2e-aaaa"}}).ok());
  EXPECT_TRUE(
      op("store:set", {{"rid", rid}, {"key", "n"}, {"value", {{"a", json::array({1, 2})}}}}).ok());
  EXPECT_TRUE(op("store:set", {{"rid", rid}, {"key", "gone"}, {"value", true}}).ok());
  EXPECT_EQ(op("store:delete", {{"rid", rid}, {"key", "gone"}}).value(), true);
  EXPECT_EQ(op("store:delete", {{"rid", rid}, {"key", "gone"}}).value(), false);
  EXPECT_EQ(op("store:has", {{"rid", rid}, {"key", "n"}}).value(), true);
  // Two keys remain, device_id and n, because gone was deleted.
  EXPECT_EQ(op("store:length", {{"rid", rid}}).value(), 2);
  EXPECT_EQ(op("store:keys", {{"rid", rid}}).value(), json::array({"device_id", "n"}));
  EXPECT_EQ(op("store:entries", {{"rid", rid}}).value()[0],
            json::array({"device_id", "3f1c0d2e-aaaa"}));
  // store:get_store looks up an already open store by name without opening one, and gives null for
  // a name never loaded.
  EXPECT_EQ(op("store:get_store", {{"name", "device.json"}}).value(), rid);
  EXPECT_EQ(op("store:get_store", {{"name", "other.json"}}).value(), nullptr);
  EXPECT_EQ(load("device.json"), rid);  // one store per name

  ASSERT_TRUE(op("store:save", {{"rid", rid}}).ok());
  struct stat info {};
  ASSERT_EQ(stat(data_dir_.c_str(), &info), 0);
  // The folder was absent at SetUp, so the service created it, with permission bits 0700.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(json::parse(read_text(data_dir_ / "device.json")),
            json({{"device_id", "3f1c0d2e-aaaa"}, {"n", {{"a", {1, 2}}}}}));

  // A new run of the program sees what was saved; unsaved changes are not kept.
  EXPECT_TRUE(op("store:clear", {{"rid", rid}}).ok());
  service_ = make_store_service(data_dir_);
  std::uint32_t again = load("device.json");
  EXPECT_EQ(op("store:get", {{"rid", again}, {"key", "device_id"}}).value(),
            json::array({"3f1c0d2e-aaaa", true}));
  EXPECT_TRUE(op("store:set", {{"rid", again}, {"key", "device_id"}, {"value", "changed"}}).ok());
  // reload drops the unsaved change, so the value is again the one held in the file.
  EXPECT_TRUE(op("store:reload", {{"rid", again}}).ok());
  EXPECT_EQ(op("store:get", {{"rid", again}, {"key", "device_id"}}).value()[0], "3f1c0d2e-aaaa");
}

TEST_F(StoreTest, ADamagedFileFailsTheLoadAndIsLeftAlone) {
  fs::create_directories(data_dir_);
  // Covers a truncated object, an array, an empty file, a bare string, and an object holding a
  // byte that is not valid UTF-8. Each must fail with the same message.
  const std::string cases[] = {"{\"device_id\": \"abc\", \"other\": ", "[1, 2]", "", "\"text\"",
                               std::string("{\"a\": \"\xff\"}")};
  for (const auto& damaged : cases) {
    SCOPED_TRACE(damaged);
    write_text(data_dir_ / "device.json", damaged);
    // A fresh service for each case, so no store from an earlier case is already open under this
    // name.
    service_ = make_store_service(data_dir_);
    Answer loaded = op("store:load", {{"name", "device.json"}});
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error(),
              "store device.json is damaged (its file does not hold a JSON object); the file was "
              "left as it is");
    EXPECT_EQ(read_text(data_dir_ / "device.json"), damaged);
    // A failed load leaves no store registered under the name.
    EXPECT_EQ(op("store:get_store", {{"name", "device.json"}}).value(), nullptr);
  }

  // Damage found on reload leaves the loaded values in memory, and the file.
  write_text(data_dir_ / "device.json", "{\"device_id\": \"abc\"}");
  std::uint32_t rid = load("device.json");
  write_text(data_dir_ / "device.json", "{broken");
  EXPECT_FALSE(op("store:reload", {{"rid", rid}}).ok());
  EXPECT_EQ(op("store:get", {{"rid", rid}, {"key", "device_id"}}).value()[0], "abc");
  EXPECT_EQ(read_text(data_dir_ / "device.json"), "{broken");
}

TEST_F(StoreTest, RefusesNamesOutsideTheDataFolder) {
  fs::create_directories(data_dir_);
  // The refused names include the empty name, dot names, names containing a slash or backslash,
  // any leading dot, and the shape of a save's temporary file. This keeps a load inside the folder
  // and away from leftover temporaries.
  for (const char* name : {"", ".", "..", "../escape.json", "/etc/passwd", "a/b.json", "..\\x.json",
                           ".hidden", ".device.json.AbC123"}) {
    SCOPED_TRACE(name);
    Answer refused = op("store:load", {{"name", name}});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(
        refused.error(),
        std::string("invalid args `name` for command `store:load`: invalid store name ") + name);
  }
  EXPECT_EQ(op("store:load", json::object()).error(),
            "invalid args `name` for command `store:load`: command store:load missing required key "
            "name");
  // A rid that no load handed out is refused by the store itself, not by argument parsing, as the
  // missing prefix shows.
  EXPECT_EQ(op("store:get", {{"rid", 99}, {"key", "k"}}).error(), "invalid store id 99");
  EXPECT_FALSE(fs::exists(root_ / "share" / "escape.json"));
}

TEST_F(StoreTest, ACrashWhileSavingLeavesTheOldFile) {
  const std::string old_text = "{\"device_id\": \"old\", \"keep\": 1}";
  fs::create_directories(data_dir_);
  write_text(data_dir_ / "device.json", old_text);

  // The fourth argument is a hook that the writer calls at that point. Raising SIGKILL there
  // leaves the folder as a real crash would, and _exit is reached only if the hook never ran.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The new contents are written and synced; the process dies before the rename.
    (void)store::write_file_atomically(data_dir_, "device.json", "{\"device_id\": \"new\"}",
                                       [] { raise(SIGKILL); });
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Any other status means the hook never ran, for instance because the write failed before
  // reaching it.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_EQ(read_text(data_dir_ / "device.json"), old_text);

  // The next save goes through, and the store reads what it wrote.
  EXPECT_TRUE(
      store::write_file_atomically(data_dir_, "device.json", "{\"device_id\": \"new\"}").ok());
  auto read = store::read_store_file(data_dir_, "device.json");
  ASSERT_TRUE(read.ok());
  EXPECT_EQ((*read)["device_id"], "new");
}

TEST(StorePaths, FollowsXdgDataHome) {
  // XDG_DATA_HOME is process-wide, so its first value, or its absence, is put back at the end. A
  // failed EXPECT does not return early, so the restore still runs.
  const char* saved = std::getenv("XDG_DATA_HOME");
  std::string restore = saved != nullptr ? saved : "";
  setenv("XDG_DATA_HOME", "/var/data-home", 1);
  EXPECT_EQ(store::default_data_dir(), fs::path("/var/data-home/im.mivo.desktop"));
  // A relative value falls back to a share folder holding im.mivo.desktop. The rest of that path
  // depends on the environment, so only its last two parts are checked.
  setenv("XDG_DATA_HOME", "relative", 1);  // not absolute: ignored
  EXPECT_EQ(store::default_data_dir().filename(), "im.mivo.desktop");
  EXPECT_EQ(store::default_data_dir().parent_path().filename(), "share");
  if (saved != nullptr) {
    setenv("XDG_DATA_HOME", restore.c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
}

}  // namespace
}  // namespace mivodesk_lib
