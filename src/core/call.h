#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace mivodesk_lib {

// What a command or shell service answers a page: a JSON value, or an error
// text that the page receives as a rejected promise carrying that string.
using Answer = Result<nlohmann::json>;

// Settles one page call. May be called from any thread, exactly once; the IPC
// bridge carries the answer to the main thread before it touches the web view.
using Responder = std::function<void(Answer)>;

// The argument body of a call as the bridge received it: the JSON value under
// "args" of the page's message (an empty object when the message has none).
using ArgsBody = nlohmann::json;

// Who is calling: the window's label and the page's origin ("mivo://app" for
// the app's own pages).
struct CallContext {
  std::string window_label;
  std::string origin;
};

}  // namespace mivodesk_lib
