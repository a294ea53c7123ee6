#include "config/app_dirs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "config/app_config.h"
#include "config/build_settings.h"

namespace mivodesk_lib {
namespace {

namespace fs = std::filesystem;

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

class UserOnlyDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "mivo-dirs-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(root_, fs::perms::owner_all, ignored);
    fs::remove_all(root_, ignored);
  }
  fs::path root_;
};

// Whoever made the folder, and with whatever mode, it ends user-only; a
// missing one is made so, parents and all.
TEST_F(UserOnlyDirTest, EveryFolderEndsUserOnly) {
  struct Case {
    const char* name;
    int planted_mode;  // -1: no folder planted
  };
  for (const Case& c : {Case{"missing/deeper/im.mivo.desktop", -1}, Case{"open", 0755},
                        Case{"world-writable", 0777}, Case{"group-read", 0750},
                        Case{"setgid", 02755}, Case{"already", 0700}}) {
    const fs::path dir = root_ / c.name;
    if (c.planted_mode >= 0) {
      fs::create_directories(dir);
      ASSERT_EQ(::chmod(dir.c_str(), static_cast<mode_t>(c.planted_mode)), 0);
      std::ofstream(dir / "token.sqlite3") << "binding";
    }
    const auto made = make_user_only_dir(dir);
    ASSERT_TRUE(made.ok()) << c.name << ": " << made.error();
    EXPECT_EQ(mode_of(dir), 0700u) << c.name;
    // What was inside stays.
    if (c.planted_mode >= 0) {
      EXPECT_TRUE(fs::exists(dir / "token.sqlite3")) << c.name;
    }
  }
}

// A folder through a link is the folder the user chose: it ends user-only too.
TEST_F(UserOnlyDirTest, LinkedFolderEndsUserOnly) {
  fs::create_directories(root_ / "elsewhere");
  ASSERT_EQ(::chmod((root_ / "elsewhere").c_str(), 0755), 0);
  fs::create_directory_symlink(root_ / "elsewhere", root_ / "link");
  ASSERT_TRUE(make_user_only_dir(root_ / "link").ok());
  EXPECT_EQ(mode_of(root_ / "elsewhere"), 0700u);
}

TEST_F(UserOnlyDirTest, AFileInItsPlaceIsAnError) {
  std::ofstream(root_ / "plain") << "x";
  const auto made = make_user_only_dir(root_ / "plain");
  ASSERT_FALSE(made.ok());
  EXPECT_NE(made.error().find("plain"), std::string::npos) << made.error();
}

// Sets an environment variable for the life of the object, then puts back
// what was there.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The release build keeps its data in the folder named by the identifier;
// the test build in one of its own, so that what the tests leave behind is
// never what a user's release build opens.
TEST(AppDirsTest, TheDataFolderIsTheBuilds) {
  const std::string identifier(app_config().identifier);
  EXPECT_EQ(identifier, build_settings::kIdentifier);
  if (build_settings::kTestBuild) {
    EXPECT_NE(build_settings::kDataFolder, identifier);
    EXPECT_TRUE(std::string(build_settings::kDataFolder).starts_with(identifier));
  } else {
    EXPECT_EQ(build_settings::kDataFolder, identifier);
  }
}

// Both folders lie under the XDG directories when these are absolute, else
// under the home's defaults, and both carry the build's data folder.
TEST(AppDirsTest, FoldersFollowTheXdgDirectories) {
  const fs::path folder = build_settings::kDataFolder;
  ScopedEnv home("HOME", "/home/someone");
  {
    ScopedEnv data("XDG_DATA_HOME", "/elsewhere/data");
    ScopedEnv cache("XDG_CACHE_HOME", "/elsewhere/cache");
    EXPECT_EQ(app_data_dir(), fs::path("/elsewhere/data") / folder);
    EXPECT_EQ(app_cache_dir(), fs::path("/elsewhere/cache") / folder);
  }
  for (const char* ignored : {static_cast<const char*>(nullptr), "", "relative/data"}) {
    ScopedEnv data("XDG_DATA_HOME", ignored);
    ScopedEnv cache("XDG_CACHE_HOME", ignored);
    EXPECT_EQ(app_data_dir(), fs::path("/home/someone/.local/share") / folder);
    EXPECT_EQ(app_cache_dir(), fs::path("/home/someone/.cache") / folder);
  }
}

}  // namespace
}  // namespace mivodesk_lib
