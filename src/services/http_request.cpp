#include "services/http_request.h"

#include <algorithm>
#include <cctype>

#include "services/http_text.h"
#include "services/service_args.h"

namespace mivodesk_lib::http {
namespace {

constexpr const char* kCommand = "http:fetch";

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
  return text.size() >= prefix.size() && iequals(text.substr(0, prefix.size()), prefix);
}

bool is_forbidden_method(std::string_view method) {
  return std::ranges::any_of(kForbiddenMethods,
                             [method](std::string_view m) { return iequals(m, method); });
}

// A method-override header is forbidden when any method it lists is.
bool overrides_to_forbidden_method(std::string_view value) {
  while (!value.empty()) {
    const auto comma = value.find(',');
    std::string_view item = value.substr(0, comma);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
    if (is_forbidden_method(item)) return true;
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return false;
}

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
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::optional<HeaderList> read_headers(ArgReader& reader) {
  HeaderList headers;
  const nlohmann::json* list = reader.value("headers", true);
  if (list == nullptr) return headers;
  if (!list->is_array()) {
    reader.invalid("headers", "expected a list of [name, value] pairs");
    return std::nullopt;
  }
  for (const auto& pair : *list) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
      reader.invalid("headers", "expected a list of [name, value] pairs");
      return std::nullopt;
    }
    const auto& name = pair[0].get_ref<const std::string&>();
    auto value = text_to_bytes(pair[1].get_ref<const std::string&>());
    if (!is_token(name)) {
      reader.invalid("headers", "invalid header name " + name);
      return std::nullopt;
    }
    if (!value || !is_header_value(*value)) {
      reader.invalid("headers", "invalid value of header " + name);
      return std::nullopt;
    }
    headers.emplace_back(name, std::move(*value));
  }
  std::erase_if(headers, [](const auto& h) { return is_forbidden_header(h.first, h.second); });
  return headers;
}

std::optional<std::optional<std::string>> read_body(ArgReader& reader) {
  const nlohmann::json* text = reader.value("body", true);
  const nlohmann::json* encoded = reader.value("bodyBase64", true);
  if (text != nullptr && encoded != nullptr) {
    reader.invalid("body", "give either body or bodyBase64, not both");
    return std::nullopt;
  }
  if (text != nullptr) {
    if (!text->is_string()) {
      reader.invalid("body",
                     std::string("invalid type: ") + text->type_name() + ", expected a string");
      return std::nullopt;
    }
    return std::optional<std::string>(text->get<std::string>());
  }
  if (encoded != nullptr) {
    auto bytes =
        encoded->is_string() ? base64_decode(encoded->get_ref<const std::string&>()) : std::nullopt;
    if (!bytes) {
      reader.invalid("bodyBase64", "expected base64 text");
      return std::nullopt;
    }
    return std::optional<std::string>(std::move(*bytes));
  }
  return std::optional<std::string>();
}

}  // namespace

bool is_token(std::string_view text) {
  static constexpr std::string_view kTokenSymbols = "!#$%&'*+-.^_`|~";
  return !text.empty() && std::ranges::all_of(text, [](unsigned char c) {
    return std::isalnum(c) || kTokenSymbols.find(static_cast<char>(c)) != std::string_view::npos;
  });
}

const std::string* find_header(const HeaderList& headers, std::string_view name) {
  auto it = std::ranges::find_if(headers, [name](const auto& h) { return iequals(h.first, name); });
  return it == headers.end() ? nullptr : &it->second;
}

void remove_header(HeaderList& headers, std::string_view name) {
  std::erase_if(headers, [name](const auto& h) { return iequals(h.first, name); });
}

ParsedRequest parse_fetch_args(const HttpScope& scope, const nlohmann::json& args) {
  ArgReader reader(kCommand, args);
  auto url_text = reader.string("url");
  if (!url_text) return {std::nullopt, reader.error()};
  Admission admitted = admit_url(scope, *url_text);
  if (!admitted.url) return {std::nullopt, admitted.error};

  std::string method = "GET";
  if (reader.value("method", true) != nullptr) {
    auto given = reader.string("method");
    if (given && !is_token(*given)) reader.invalid("method", "invalid method " + *given);
    if (given && !reader.failed() && is_forbidden_method(*given)) {
      reader.invalid("method", "forbidden method " + *given);
    }
    if (reader.failed()) return {std::nullopt, reader.error()};
    method = *given;
    for (std::string_view standard : kNormalisedMethods) {
      if (iequals(standard, method)) method = standard;
    }
  }
  auto headers = read_headers(reader);
  if (!headers) return {std::nullopt, reader.error()};
  auto body = read_body(reader);
  if (!body) return {std::nullopt, reader.error()};
  if (*body && (method == "GET" || method == "HEAD")) {
    return {std::nullopt, "request with GET/HEAD method cannot have body"};
  }
  return {PageRequest{std::move(*url_text), std::move(admitted.url), std::move(method),
                      std::move(*headers), std::move(*body)},
          {}};
}

}  // namespace mivodesk_lib::http
