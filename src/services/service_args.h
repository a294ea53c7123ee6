#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace mivodesk_lib {

// Reads the arguments of one shell command. Each getter returns nullopt (or
// nullptr) when the key is missing or of the wrong type and keeps the first
// such failure as the text to answer the page with, in the form the native
// command dispatcher uses: "invalid args `KEY` for command `NAME`: ...".
class ArgReader {
 public:
  ArgReader(std::string_view command, const nlohmann::json& args)
      : command_(command), args_(args) {}

  // The value under `key`, present and not null; nullptr otherwise (an error
  // unless `optional`).
  const nlohmann::json* value(std::string_view key, bool optional = false);
  std::optional<std::string> string(std::string_view key);
  std::optional<std::uint32_t> id(std::string_view key);

  // Records a failure of a present value that its command rejects.
  void invalid(std::string_view key, std::string_view why);

  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  void fail(std::string_view key, std::string_view why);

  std::string command_;
  const nlohmann::json& args_;
  std::string error_;
};

}  // namespace mivodesk_lib
