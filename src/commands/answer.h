#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace mivodesk_lib {

// What a command or shell service answers a page: a JSON value, or an error text
// that the page receives as a rejected promise carrying that string.
class Answer {
 public:
  static Answer value(nlohmann::json v) { return Answer(true, std::move(v), {}); }
  static Answer error(std::string text) { return Answer(false, nullptr, std::move(text)); }

  bool ok() const { return ok_; }
  const nlohmann::json& value() const { return value_; }
  const std::string& error() const { return error_; }

 private:
  Answer(bool ok, nlohmann::json v, std::string e)
      : ok_(ok), value_(std::move(v)), error_(std::move(e)) {}
  bool ok_;
  nlohmann::json value_;
  std::string error_;
};

// Settles one page call. May be called from any thread, exactly once; the IPC
// bridge carries the answer to the main thread before it touches the web view.
using Responder = std::function<void(Answer)>;

// The argument body of a call as the bridge received it. Calls from our pages
// always carry JSON; `json` is empty only for a raw bytes payload.
struct ArgsBody {
  std::optional<nlohmann::json> json;
};

}  // namespace mivodesk_lib
