/*
 * Runs curl_global_init once per process and copies a URL part out of curl's buffer into a
 * std::string.
 */
#include "services/http_curl.h"

#include <mutex>

namespace mivodesk_lib::http {

void ensure_curl_initialised() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::optional<std::string> url_part(CURLU* url, CURLUPart part, unsigned flags) {
  char* raw = nullptr;
  if (curl_url_get(url, part, &raw, flags) != CURLUE_OK || raw == nullptr) return std::nullopt;
  // CurlStr frees curl's buffer when the function returns, after the string has been copied from
  // it.
  CurlStr owned(raw);
  return std::string(raw);
}

}  // namespace mivodesk_lib::http
