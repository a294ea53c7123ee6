/*
 * Checks the arguments of http:fetch and builds a PageRequest from them. The URL is checked
 * against the scope first, then the method, headers and body are each read by a helper that fails
 * with an argument error naming its field; the check against a GET or HEAD with a body comes last,
 * on the normalised method. Header names are matched ignoring ASCII case, and headers a page may
 * not set are dropped without an error once every pair has passed its checks.
 */
#include "services/http_request.h"

#include <algorithm>
#include <cctype>

#include "core/arg_reader.h"
#include "services/http_text.h"

namespace mivodesk_lib::http {
namespace {

constexpr const char* kCommand = "http:fetch";

// Lengths must match before any byte is compared, and bytes go through unsigned char so tolower
// never sees a negative value: "Content-Type" equals "content-type", while "Host" does not equal
// "Hosts".
bool iequals(std::string_view a, std::string_view b) {
  return std::ranges::equal(
      a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// The request headers that a page may not set (the fetch standard's list):
// the client writes them itself, or they would let a page speak for the user
// agent (Host, Origin, Cookie, and the like).
constexpr std::string_view kForbiddenHeaders[] = {"accept-charset",
                                                  "accept-encoding",
                                                  "access-control-request-headers",
                                                  "access-control-request-method",
                                                  "connection",
                                                  "content-length",
                                                  "cookie",
                                                  "cookie2",
                                                  "date",
                                                  "dnt",
                                                  "expect",
                                                  "host",
                                                  "keep-alive",
                                                  "origin",
                                                  "referer",
                                                  "set-cookie",
                                                  "te",
                                                  "trailer",
                                                  "transfer-encoding",
                                                  "upgrade",
                                                  "via"};

// Methods no request of a page may use, as in browsers.
constexpr std::string_view kForbiddenMethods[] = {"CONNECT", "TRACE", "TRACK"};

// Methods that are sent upper-cased however a page writes them.
constexpr std::string_view kNormalisedMethods[] = {"DELETE",  "GET",  "HEAD",
                                                   "OPTIONS", "POST", "PUT"};

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  // A prefix longer than the text is never a match: "sec" against "sec-" is false.
  return text.size() >= prefix.size() && iequals(text.substr(0, prefix.size()), prefix);
}

bool is_forbidden_method(std::string_view method) {
  return std::ranges::any_of(kForbiddenMethods,
                             [method](std::string_view m) { return iequals(m, method); });
}

// A method-override header is forbidden when any method it lists is.
bool overrides_to_forbidden_method(std::string_view value) {
  // Splits on commas and trims spaces and tabs from each item: "GET, trace" checks "GET", then
  // "trace", which matches TRACE; empty items from ",," match nothing.
  while (!value.empty()) {
    const auto comma = value.find(',');
    std::string_view item = value.substr(0, comma);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
    if (is_forbidden_method(item)) return true;
    if (comma == std::string_view::npos) break;
    // Drops the item and its comma; the last item has no comma and has already ended the loop
    // above.
    value.remove_prefix(comma + 1);
  }
  return false;
}

// Fixed names and the Proxy- and Sec- prefixes are dropped whatever their value; override headers
// only when their value names a forbidden method.
bool is_forbidden_header(std::string_view name, std::string_view value) {
  if (std::ranges::any_of(kForbiddenHeaders,
                          [name](std::string_view h) { return iequals(h, name); })) {
    return true;
  }
  if (starts_with_ignoring_case(name, "proxy-") || starts_with_ignoring_case(name, "sec-")) {
    return true;
  }
  const bool is_override = iequals(name, "x-http-method") ||
                           iequals(name, "x-http-method-override") ||
                           iequals(name, "x-method-override");
  return is_override && overrides_to_forbidden_method(value);
}

bool is_header_value(std::string_view value) {
  // The view is given length 3 so that the NUL is in the set; the plain literal would end before
  // it.
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

Result<HeaderList> read_headers(const ArgReader& args) {
  HeaderList headers;
  const nlohmann::json* list = args.optional("headers");
  if (list == nullptr) return headers;
  if (!list->is_array()) return args.invalid("headers", "expected a list of [name, value] pairs");
  for (const auto& pair : *list) {
    // One malformed pair rejects the whole call.
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
      return args.invalid("headers", "expected a list of [name, value] pairs");
    }
    const auto& name = pair[0].get_ref<const std::string&>();
    auto value = text_to_bytes(pair[1].get_ref<const std::string&>());
    if (!is_token(name)) return args.invalid("headers", "invalid header name " + name);
    if (!value || !is_header_value(*value)) {
      return args.invalid("headers", "invalid value of header " + name);
    }
    headers.emplace_back(name, std::move(*value));
  }
  // Forbidden headers go only after every pair is checked, so a malformed forbidden one still
  // fails the call; the headers kept stay in their order.
  std::erase_if(headers, [](const auto& h) { return is_forbidden_header(h.first, h.second); });
  return headers;
}

// The body's bytes, or nullopt for a request without one.
Result<std::optional<std::string>> read_body(const ArgReader& args) {
  const nlohmann::json* text = args.optional("body");
  const nlohmann::json* encoded = args.optional("bodyBase64");
  // Giving both is reported as an error on body.
  if (text != nullptr && encoded != nullptr) {
    return args.invalid("body", "give either body or bodyBase64, not both");
  }
  if (text != nullptr) {
    if (!text->is_string()) {
      return args.invalid(
          "body", std::string("invalid type: ") + text->type_name() + ", expected a string");
    }
    return std::optional<std::string>(text->get<std::string>());
  }
  if (encoded != nullptr) {
    // A bodyBase64 that is not a string fails with the same message as bad base64.
    auto bytes =
        encoded->is_string() ? base64_decode(encoded->get_ref<const std::string&>()) : std::nullopt;
    if (!bytes) return args.invalid("bodyBase64", "expected base64 text");
    return std::optional<std::string>(std::move(*bytes));
  }
  // No body is an empty optional, unlike body "", which counts as a body: GET with body "" is
  // refused.
  return std::optional<std::string>();
}

Result<std::string> read_method(const ArgReader& args) {
  if (args.optional("method") == nullptr) return std::string("GET");
  MIVO_TRY(method, args.string("method"));
  if (!is_token(*method)) return args.invalid("method", "invalid method " + *method);
  if (is_forbidden_method(*method)) return args.invalid("method", "forbidden method " + *method);
  // Only the listed names are normalised: "post" becomes "POST", "patch" stays "patch".
  for (std::string_view standard : kNormalisedMethods) {
    if (iequals(standard, *method)) return std::string(standard);
  }
  return method;
}

}  // namespace

bool is_token(std::string_view text) {
  // A token is non-empty and uses only letters, digits and these symbols: "X-Trace" passes, "Bad
  // Name" fails on its space.
  static constexpr std::string_view kTokenSymbols = "!#$%&'*+-.^_`|~";
  return !text.empty() && std::ranges::all_of(text, [](unsigned char c) {
    return std::isalnum(c) || kTokenSymbols.find(static_cast<char>(c)) != std::string_view::npos;
  });
}

const std::string* find_header(const HeaderList& headers, std::string_view name) {
  // With duplicate names the first one's value is returned.
  auto it = std::ranges::find_if(headers, [name](const auto& h) { return iequals(h.first, name); });
  return it == headers.end() ? nullptr : &it->second;
}

void remove_header(HeaderList& headers, std::string_view name) {
  std::erase_if(headers, [name](const auto& h) { return iequals(h.first, name); });
}

Result<PageRequest> parse_fetch_args(const HttpScope& scope, const nlohmann::json& args) {
  const ArgReader reader(kCommand, args);
  MIVO_TRY(url_text, reader.string("url"));
  MIVO_TRY(url, admit_url(scope, *url_text));
  MIVO_TRY(method, read_method(reader));
  MIVO_TRY(headers, read_headers(reader));
  MIVO_TRY(body, read_body(reader));
  // The method is already normalised here, so "get" with a body is refused too.
  if (*body && (*method == "GET" || *method == "HEAD")) {
    return Failure{"request with GET/HEAD method cannot have body"};
  }
  return PageRequest{std::move(*url_text), std::move(*url), std::move(*method), std::move(*headers),
                     std::move(*body)};
}

}  // namespace mivodesk_lib::http
