#pragma once

#include <optional>
#include <string>

#include <curl/curl.h>

#include "core/owned.h"

namespace mivodesk_lib::http {

// Owners of libcurl's handles, so that every path out of a function frees them.
using CurlUrl = Owned<CURLU, curl_url_cleanup>;
using CurlEasy = Owned<CURL, curl_easy_cleanup>;
using CurlShare = Owned<CURLSH, curl_share_cleanup>;
using CurlSlist = Owned<curl_slist, curl_slist_free_all>;
using CurlStr = Owned<char, curl_free>;

// Initialises libcurl once per process; safe to call from any thread.
void ensure_curl_initialised();

// One part of a parsed URL as curl holds it, or nullopt when the URL has none.
std::optional<std::string> url_part(CURLU* url, CURLUPart part, unsigned flags = 0);

}  // namespace mivodesk_lib::http
