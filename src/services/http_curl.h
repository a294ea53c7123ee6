#pragma once

#include <memory>
#include <optional>
#include <string>

#include <curl/curl.h>

namespace mivodesk_lib::http {

// Owners of libcurl's handles, so that every path out of a function frees them.
struct CurlUrlFree {
  void operator()(CURLU* u) const noexcept { curl_url_cleanup(u); }
};
struct CurlEasyFree {
  void operator()(CURL* e) const noexcept { curl_easy_cleanup(e); }
};
struct CurlShareFree {
  void operator()(CURLSH* s) const noexcept { curl_share_cleanup(s); }
};
struct CurlSlistFree {
  void operator()(curl_slist* l) const noexcept { curl_slist_free_all(l); }
};
struct CurlStrFree {
  void operator()(char* s) const noexcept { curl_free(s); }
};

using CurlUrl = std::unique_ptr<CURLU, CurlUrlFree>;
using CurlEasy = std::unique_ptr<CURL, CurlEasyFree>;
using CurlShare = std::unique_ptr<CURLSH, CurlShareFree>;
using CurlSlist = std::unique_ptr<curl_slist, CurlSlistFree>;

// Initialises libcurl once per process; safe to call from any thread.
void ensure_curl_initialised();

// One part of a parsed URL as curl holds it, or nullopt when the URL has none.
std::optional<std::string> url_part(CURLU* url, CURLUPart part, unsigned flags = 0);

}  // namespace mivodesk_lib::http
