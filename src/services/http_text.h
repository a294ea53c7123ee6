#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mivodesk_lib::http {

// HTTP header names and values are bytes, while the pages see them as strings
// whose characters are those bytes (as the web platform does). These convert
// between the bytes and the UTF-8 text that carries such strings in JSON.
std::string bytes_to_text(std::string_view bytes);
// nullopt when the text holds a character above U+00FF, which no byte carries.
std::optional<std::string> text_to_bytes(std::string_view text);

// A URL from the network (a redirect target) as valid UTF-8 text: kept as it
// is when it already is, otherwise every byte above 0x7F is percent-escaped.
std::string url_for_page(std::string_view url);

// Standard base64 with padding. Decoding refuses anything else.
std::string base64_encode(std::string_view bytes);
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace mivodesk_lib::http
