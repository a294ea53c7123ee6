/*
 * Decides which URLs a page may reach: a URL parsed by curl is reduced to its scheme, host and
 * port, and admitted only when that triple equals one of the configured entries, which are the
 * cloud origin when it parses and the local service.
 */
#include "services/http_scope.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "config/build_settings.h"

namespace mivodesk_lib::http {
namespace {

// The local pet service of adoption mode.
constexpr const char* kLocalServiceScheme = "http";
constexpr const char* kLocalServiceHost = "127.0.0.1";

std::string ascii_lower(std::string s) {
  std::ranges::transform(s, s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::optional<ScopeEntry> entry_of(CURLU* url) {
  auto scheme = url_part(url, CURLUPART_SCHEME);
  auto host = url_part(url, CURLUPART_HOST);
  auto port_text = url_part(url, CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || !port_text) return std::nullopt;
  long port = 0;
  auto [end, ec] = std::from_chars(port_text->data(), port_text->data() + port_text->size(), port);
  // The port text must parse whole; any leftover character rejects the URL.
  if (ec != std::errc() || end != port_text->data() + port_text->size()) return std::nullopt;
  return ScopeEntry{ascii_lower(*scheme), ascii_lower(*host), port};
}

}  // namespace

CurlUrl parse_request_url(std::string_view text) {
  ensure_curl_initialised();
  CurlUrl url(curl_url());
  if (!url) return nullptr;
  std::string owned(text);  // curl wants a terminated string
  // An embedded NUL would cut the string curl reads, so it is refused.
  if (owned.find('\0') != std::string::npos) return nullptr;
  // CURLU_DISALLOW_USER refuses URLs that carry user info.
  if (curl_url_set(url.get(), CURLUPART_URL, owned.c_str(), CURLU_DISALLOW_USER) != CURLUE_OK) {
    return nullptr;
  }
  return url;
}

std::optional<ScopeEntry> scope_entry_for_origin(std::string_view origin) {
  CurlUrl url = parse_request_url(origin);
  if (!url) return std::nullopt;
  return entry_of(url.get());
}

HttpScope HttpScope::configured() {
  std::vector<ScopeEntry> entries;
  if (auto cloud = scope_entry_for_origin(build_settings::kCloudOrigin)) {
    entries.push_back(std::move(*cloud));
  }
  entries.push_back({kLocalServiceScheme, kLocalServiceHost, build_settings::kLocalServicePort});
  return HttpScope(std::move(entries));
}

bool HttpScope::admits(CURLU* url) const {
  auto entry = entry_of(url);
  return entry && std::ranges::find(entries_, *entry) != entries_.end();
}

std::string scope_refusal(std::string_view url) {
  return "url not allowed on the configured scope: " + std::string(url);
}

Result<CurlUrl> admit_url(const HttpScope& scope, std::string_view text) {
  CurlUrl url = parse_request_url(text);
  // A URL that does not parse and one outside the scope get the same refusal.
  if (!url || !scope.admits(url.get())) return Failure{scope_refusal(text)};
  return url;
}

}  // namespace mivodesk_lib::http
