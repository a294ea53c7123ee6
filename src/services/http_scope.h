#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "services/http_curl.h"

namespace mivodesk_lib::http {

// One allowed origin of the HTTP scope: any path, query and fragment under it.
struct ScopeEntry {
  std::string scheme;  // "http" or "https"
  std::string host;    // lower case, as curl's parser gives it
  long port = 0;       // the effective port
  bool operator==(const ScopeEntry&) const = default;
};

// Parses URL text with curl's URL parser, the same one that connects. URLs
// carrying a user name or password are not parsed: curl and the pages' own URL
// parser disagree about where such an authority ends ("a\@b"), and no request
// of the pages needs one. Nothing parsed: nullptr.
CurlUrl parse_request_url(std::string_view text);

// The scope entry for an origin text such as "https://mivo.im" or
// "https://127.0.0.1:18443"; nullopt when it does not parse.
std::optional<ScopeEntry> scope_entry_for_origin(std::string_view origin);

// The URLs that the pages' HTTP requests may reach. A URL is admitted when its
// scheme, host and effective port, as curl parsed them, equal an entry's. Host
// names are compared as written after curl's normalisation (numeric IPv4 forms
// become dotted quads, percent-escapes are decoded), ignoring ASCII case as DNS
// does; "localhost" is not 127.0.0.1 and a trailing dot makes another name.
class HttpScope {
 public:
  explicit HttpScope(std::vector<ScopeEntry> entries) : entries_(std::move(entries)) {}

  // The scope of the build: the cloud service's origin and the local service.
  static HttpScope configured();

  bool admits(CURLU* url) const;
  const std::vector<ScopeEntry>& entries() const { return entries_; }

 private:
  std::vector<ScopeEntry> entries_;
};

// The refusal of a URL outside the scope.
std::string scope_refusal(std::string_view url);

// Parses and checks a URL: the parsed handle to connect with, or the refusal.
Result<CurlUrl> admit_url(const HttpScope& scope, std::string_view text);

}  // namespace mivodesk_lib::http
