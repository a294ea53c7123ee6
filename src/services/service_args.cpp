/*
 * Reads typed command arguments from a JSON object. Each getter returns nullopt when the key is
 * absent or its value has the wrong type. Only the first failure is kept, as an error text that
 * names the key and the command.
 */
#include "services/service_args.h"

#include <limits>

namespace mivodesk_lib {

void ArgReader::fail(std::string_view key, std::string_view why) {
  // Later failures leave the first error as it is.
  if (!error_.empty()) return;
  error_ =
      "invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + std::string(why);
}

void ArgReader::invalid(std::string_view key, std::string_view why) { fail(key, why); }

const nlohmann::json* ArgReader::value(std::string_view key, bool optional) {
  if (args_.is_object()) {
    auto it = args_.find(key);
    // A null value counts as absent, as does any key when the arguments are not an object.
    if (it != args_.end() && !it->is_null()) return &*it;
  }
  if (!optional) {
    fail(key, "command " + command_ + " missing required key " + std::string(key));
  }
  return nullptr;
}

std::optional<std::string> ArgReader::string(std::string_view key) {
  const nlohmann::json* v = value(key);
  if (v == nullptr) return std::nullopt;
  if (!v->is_string()) {
    fail(key, std::string("invalid type: ") + v->type_name() + ", expected a string");
    return std::nullopt;
  }
  return v->get<std::string>();
}

std::optional<std::uint32_t> ArgReader::id(std::string_view key) {
  const nlohmann::json* v = value(key);
  if (v == nullptr) return std::nullopt;
  // Only integers from 0 to 4294967295 pass; -1, 4294967296 and a float such as 1.0 fail.
  if (v->is_number_integer() && (v->is_number_unsigned() || v->get<std::int64_t>() >= 0) &&
      v->get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()) {
    return static_cast<std::uint32_t>(v->get<std::uint64_t>());
  }
  fail(key, "invalid value: " + v->dump() + ", expected u32");
  return std::nullopt;
}

}  // namespace mivodesk_lib
