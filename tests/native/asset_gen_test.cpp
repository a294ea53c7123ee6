// Runs the built asset generator on a small directory and reads the emitted
// source back into a table, so the bytes, keys and escaping that reach the
// compiler are checked without compiling them here.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "assets/asset_table.h"

// The test's own environment, handed unchanged to the spawned generator.
extern char** environ;

namespace mivodesk_lib {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes; binary mode keeps line endings and NUL bytes as they are.
std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Creates missing parent folders first, so a key such as /_app/immutable/entry/start.js can be
// written into a fresh directory.
void write_text(const fs::path& file, const std::string& content) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

// status stays -1 unless the child exits normally, so a failed spawn or a child killed by a signal
// never reads as exit code 0.
struct RunResult {
  int status = -1;
  std::string error_output;
};

// Starts the generator without a shell, with its standard error in a file.
RunResult run_generator(const fs::path& dir, const fs::path& output, const fs::path& log) {
  // MIVO_ASSET_GEN names the generator's path; posix_spawn, unlike posix_spawnp, does not search
  // PATH, so the path is used exactly as given.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard error is truncated on every run, so error_output holds only this run's messages.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::string program = MIVO_ASSET_GEN;
  std::string dir_arg = dir.string();
  std::string output_arg = output.string();
  // argv needs mutable char pointers, hence the local string copies, which outlive the spawn call.
  char* argv[] = {program.data(), dir_arg.data(), output_arg.data(), nullptr};
  pid_t pid = 0;
  RunResult result;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) == 0) {
    int wait_status = 0;
    // WEXITSTATUS is meaningful only after WIFEXITED; any other outcome leaves status at -1.
    if (waitpid(pid, &wait_status, 0) == pid && WIFEXITED(wait_status)) {
      result.status = WEXITSTATUS(wait_status);
    }
  }
  // The file actions are destroyed whether or not the spawn succeeded.
  posix_spawn_file_actions_destroy(&actions);
  result.error_output = read_text(log);
  return result;
}

std::string unescape(std::string_view literal) {
  std::string out;
  for (std::size_t i = 0; i < literal.size(); ++i) {
    if (literal[i] != '\\') {
      out += literal[i];
    } else if (literal[i + 1] >= '0' && literal[i + 1] <= '7') {
      out += static_cast<char>(std::stoi(std::string(literal.substr(i + 1, 3)), nullptr, 8));
      i += 3;
    } else {
      out += literal[++i];
    }
  }
  return out;
}

// The emitted source parsed back: arrays by name and entries in their order.
struct ParsedTable {
  std::map<std::string, std::vector<unsigned char>> arrays;
  std::vector<std::string> paths;
  std::vector<AssetEntry> entries;
};

// Reads the generated source by plain text search, not as C++. First it collects every "constexpr
// unsigned char NAME[...]" array as decimal bytes. Then it reads every entry as a path literal,
// its stated length and the name of the array it refers to.
ParsedTable parse(const std::string& source) {
  ParsedTable parsed;
  const std::string array_start = "constexpr unsigned char ";
  for (std::size_t at = source.find(array_start); at != std::string::npos;
       at = source.find(array_start, at + 1)) {
    const std::size_t name_start = at + array_start.size();
    const std::string name = source.substr(name_start, source.find('[', name_start) - name_start);
    const std::size_t open = source.find('{', name_start);
    const std::size_t close = source.find('}', open);
    std::vector<unsigned char>& bytes = parsed.arrays[name];
    std::size_t pos = open + 1;
    while (pos < close) {
      const std::size_t comma = std::min(source.find(',', pos), close);
      const std::string number = source.substr(pos, comma - pos);
      // Skips pieces without a digit, such as whitespace after a trailing comma, so they add no
      // byte.
      if (number.find_first_of("0123456789") != std::string::npos) {
        bytes.push_back(static_cast<unsigned char>(std::stoi(number)));
      }
      pos = comma + 1;
    }
  }
  const std::string entry_start = "{std::string_view(\"";
  for (std::size_t at = source.find(entry_start); at != std::string::npos;
       at = source.find(entry_start, at + 1)) {
    // The scan for the closing quote steps over each escape pair, so an escaped quote inside the
    // path does not end it.
    std::size_t end = at + entry_start.size();
    while (source[end] != '"') end += source[end] == '\\' ? 2 : 1;
    const std::string path = unescape(
        std::string_view(source).substr(at + entry_start.size(), end - at - entry_start.size()));
    // Three characters past the closing quote comes the string_view length, which must equal the
    // decoded byte count; for "/\xE5\x9B\xBE.png" that is 8, not the 6 characters a reader sees.
    const std::size_t length = std::stoul(source.substr(end + 3));
    EXPECT_EQ(length, path.size()) << path;
    // The first kAsset name after the path is the array that holds this entry's bytes.
    const std::size_t name_start = source.find("kAsset", end);
    const std::string name = source.substr(name_start, source.find(',', name_start) - name_start);
    parsed.paths.push_back(path);
    parsed.entries.push_back({{}, parsed.arrays[name].data(), parsed.arrays[name].size()});
  }
  // Paths are attached in a second pass, once parsed.paths has stopped growing.
  for (std::size_t i = 0; i < parsed.entries.size(); ++i) parsed.entries[i].path = parsed.paths[i];
  return parsed;
}

// Each test gets a fresh directory from mkdtemp holding the input tree web, the output file under
// out and the standard-error log. out is not created here, so the generator must make it. TearDown
// removes everything.
class AssetGen : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "mivo-asset-gen-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    web_ = root_ / "web";
    output_ = root_ / "out" / "asset_table.cpp";
    log_ = root_ / "stderr.txt";
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_, web_, output_, log_;
};

// The script is padded past 20000 bytes so that at least one entry is large. The files also
// include an empty one, a path with a space, quote, backslash and tab, and a UTF-8 name, and each
// must survive the escaping.
TEST_F(AssetGen, EmitsASortedTableThatRoundTrips) {
  std::string script;
  while (script.size() < 20000) script += "const v" + std::to_string(script.size()) + " = 1;\n";
  const std::map<std::string, std::string> files = {
      {"/index.html", "<!doctype html>"},         {"/panel.html", "<p>panel</p>"},
      {"/_app/immutable/entry/start.js", script}, {"/generated/empty.png", ""},
      {"/odd name/q\"u\\o\te?.txt", "odd"},       {"/\xE5\x9B\xBE.png", "utf-8 name"},
  };
  // substr(1) drops the key's leading slash so the file lands inside web_.
  for (const auto& [key, content] : files) write_text(web_ / key.substr(1), content);

  const RunResult run = run_generator(web_, output_, log_);
  ASSERT_EQ(run.status, 0) << run.error_output;
  const std::string source = read_text(output_);
  ParsedTable parsed = parse(source);

  std::vector<std::string> expected_paths;
  for (const auto& [key, content] : files) expected_paths.push_back(key);
  EXPECT_EQ(parsed.paths, expected_paths);  // std::map order is the byte order
  const AssetTable table{parsed.entries};
  for (const auto& [key, content] : files) {
    const std::optional<Asset> asset = lookup_asset(table, key);
    ASSERT_TRUE(asset.has_value()) << key;
    EXPECT_EQ(asset->key, key);
    EXPECT_EQ(asset->bytes, content) << key;
  }

  // An unchanged directory leaves the output untouched, so nothing recompiles.
  const auto old_time = fs::last_write_time(output_) - std::chrono::hours(1);
  fs::last_write_time(output_, old_time);
  ASSERT_EQ(run_generator(web_, output_, log_).status, 0);
  EXPECT_EQ(fs::last_write_time(output_), old_time);
  EXPECT_EQ(read_text(output_), source);

  // A changed input must rewrite the output, and /panel then resolves to the new content.
  write_text(web_ / "panel.html", "<p>changed</p>");
  ASSERT_EQ(run_generator(web_, output_, log_).status, 0);
  EXPECT_NE(fs::last_write_time(output_), old_time);
  ParsedTable changed = parse(read_text(output_));
  EXPECT_EQ(lookup_asset(AssetTable{changed.entries}, "/panel")->bytes, "<p>changed</p>");
}

// Neither a missing folder nor one without files may leave an output behind; the message names the
// missing folder or says "no files".
TEST_F(AssetGen, FailsClearlyOnAMissingOrEmptyDirectory) {
  RunResult missing = run_generator(root_ / "absent", output_, log_);
  EXPECT_NE(missing.status, 0);
  EXPECT_NE(missing.error_output.find("absent"), std::string::npos) << missing.error_output;
  EXPECT_FALSE(fs::exists(output_));

  fs::create_directories(web_);
  RunResult empty = run_generator(web_, output_, log_);
  EXPECT_NE(empty.status, 0);
  EXPECT_NE(empty.error_output.find("no files"), std::string::npos) << empty.error_output;
  EXPECT_FALSE(fs::exists(output_));
}

}  // namespace
}  // namespace mivodesk_lib
