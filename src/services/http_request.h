#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "services/http_scope.h"

namespace mivodesk_lib::http {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One request as a page asked for it, checked and ready for curl.
struct PageRequest {
  std::string url_text;  // as the page sent it
  CurlUrl url;           // the parsed URL, inside the scope
  std::string method;
  HeaderList headers;  // names and values as bytes
  std::optional<std::string> body;
};

// Reads the arguments of http:fetch:
//   url         text, checked against the scope before anything else happens
//   method      text, an HTTP token; "GET" when absent. DELETE, GET, HEAD,
//               OPTIONS, POST and PUT are upper-cased in any case they are
//               written; CONNECT, TRACE and TRACK are refused in any case
//   headers     [[name, value], ...], names HTTP tokens, values without CR, LF
//               or NUL, each character one byte (U+0000 to U+00FF)
//   body        text, sent as its UTF-8 bytes, or
//   bodyBase64  text, the body's bytes in base64
// Headers that a page may not set are dropped, as browsers drop them: Host,
// Origin, Cookie, Content-Length, Transfer-Encoding and the rest of the fetch
// standard's forbidden request headers, names beginning with "Proxy-" or
// "Sec-", and method overrides naming a forbidden method. curl frames the body
// and names the host itself. A GET or HEAD request (in any case) with a body
// is refused.
// Fails with the scope's refusal text or an argument error.
Result<PageRequest> parse_fetch_args(const HttpScope& scope, const nlohmann::json& args);

// True for an HTTP token (method and header-name syntax).
bool is_token(std::string_view text);

// Header lookups and removal by name, ignoring ASCII case.
const std::string* find_header(const HeaderList& headers, std::string_view name);
void remove_header(HeaderList& headers, std::string_view name);

}  // namespace mivodesk_lib::http
