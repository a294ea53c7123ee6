// URL texts as a page may pass them to the HTTP fetch: any bytes. Whatever the
// scope admits must, read back from the very handle curl connects with, name
// 127.0.0.1 or the cloud service's host with an allowed scheme and port.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <curl/curl.h>

#include "services/http_scope.h"

namespace {

namespace http = mivodesk_lib::http;

std::string lower(std::string s) {
  std::ranges::transform(s, s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Re-parses the URL that the admitted handle holds, as a fresh handle without
// the scope's own parsing flags, so that what curl would connect to is read
// independently of how the scope read it.
void check_admitted(const http::HttpScope& scope, CURLU* admitted) {
  auto text = http::url_part(admitted, CURLUPART_URL);
  if (!text) std::abort();
  http::CurlUrl again(curl_url());
  if (curl_url_set(again.get(), CURLUPART_URL, text->c_str(), 0) != CURLUE_OK) std::abort();
  if (http::url_part(again.get(), CURLUPART_USER) ||
      http::url_part(again.get(), CURLUPART_PASSWORD)) {
    std::abort();
  }
  auto scheme = http::url_part(again.get(), CURLUPART_SCHEME);
  auto host = http::url_part(again.get(), CURLUPART_HOST);
  auto port = http::url_part(again.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || !port) std::abort();
  const http::ScopeEntry seen{lower(*scheme), lower(*host), std::stol(*port)};
  if (std::ranges::find(scope.entries(), seen) == scope.entries().end()) std::abort();
  if (seen.host != "127.0.0.1" && seen.host != scope.entries().front().host) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const http::HttpScope scope = http::HttpScope::configured();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto admission = http::admit_url(scope, text);
  if (admission.ok()) {
    if (*admission == nullptr) std::abort();
    check_admitted(scope, admission->get());
  } else if (admission.error() != http::scope_refusal(text)) {
    std::abort();
  }
  return 0;
}
