#pragma once

#include <optional>

#include <jsc/jsc.h>
#include <nlohmann/json.hpp>

namespace mivodesk_lib {

// Objects and arrays in a page's message nested deeper than this refuse it.
inline constexpr int kMaxMessageDepth = 512;

// A page's message as JSON, with the values JSON.stringify would give: null
// for null, NaN and infinities, integers for numbers without a fraction (below
// 1e21), and properties whose value is undefined or a function left out (null
// in arrays). Strings are copied once, straight from the engine, so a large
// request body costs no JSON text of the whole message. Nullopt when the
// message nests deeper than kMaxMessageDepth.
std::optional<nlohmann::json> message_to_json(JSCValue* value);

}  // namespace mivodesk_lib
