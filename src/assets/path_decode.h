#pragma once

#include <string>
#include <string_view>

namespace mivodesk_lib {

// Decodes every "%XX" (two hexadecimal digits) of a URL path to its byte; a "%"
// that is not followed by two hexadecimal digits stays as it is. "+" is not a
// space in a path and stays too.
std::string percent_decode(std::string_view path);

// Turns arbitrary bytes into valid UTF-8: well-formed sequences are kept and
// each maximal invalid subsequence becomes one U+FFFD replacement character
// (the usual lossy conversion, so "\xE2\x82" gives one replacement and an
// encoded surrogate gives three).
std::string to_valid_utf8(std::string_view bytes);

}  // namespace mivodesk_lib
