#include "services/http_transfer.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "services/http_text.h"

namespace mivodesk_lib::http {
namespace {

// What the callbacks of one transfer collect, hop by hop.
struct Hop {
  Exchange* exchange = nullptr;
  CURL* easy = nullptr;
  std::string url;  // of this hop, as shown to the page
  long status = 0;
  std::string status_text;
  HeaderList headers;
  bool head_done = false;           // the final header block of this hop has ended
  bool follow = false;              // this hop is a redirect that will be followed
  curl_off_t expected_length = -1;  // the body's length as the server gives it
  std::string body;
};

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

// "HTTP/1.1 200 OK" or "HTTP/2 200": the code and the reason phrase.
void read_status_line(Hop& hop, std::string_view line) {
  hop.headers.clear();
  hop.status = 0;
  hop.status_text.clear();
  auto space = line.find(' ');
  if (space == std::string_view::npos) return;
  std::string_view rest = line.substr(space + 1);
  std::from_chars(rest.data(), rest.data() + rest.size(), hop.status);
  auto reason = rest.find(' ');
  hop.status_text = reason == std::string_view::npos ? "" : std::string(trim(rest.substr(reason)));
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& hop = *static_cast<Hop*>(user);
  std::string_view line(data, size * count);
  if (hop.head_done) return line.size();  // trailers after the body
  if (line.starts_with("HTTP/")) {
    read_status_line(hop, line);
  } else if (trim(line).empty()) {
    if (hop.status >= 200) {  // 1xx blocks are followed by another block
      hop.head_done = true;
      hop.follow = is_redirect(hop.status) && find_header(hop.headers, "location") != nullptr;
      curl_easy_getinfo(hop.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &hop.expected_length);
      if (!hop.follow) {
        hop.exchange->deliver_head({hop.status, hop.status_text, hop.url, hop.headers});
      }
    }
  } else if ((line.front() == ' ' || line.front() == '\t') && !hop.headers.empty()) {
    hop.headers.back().second += ' ';
    hop.headers.back().second += trim(line);
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    hop.headers.emplace_back(std::string(trim(line.substr(0, colon))),
                             std::string(trim(line.substr(colon + 1))));
  }
  return line.size();
}

// Room for a body of this many bytes is made at once when the server names
// its length, so the body is not copied as it grows. A larger figure only
// makes room for this much: the server's word is not trusted further.
constexpr curl_off_t kMaxBodyReserve = 256 * 1024 * 1024;

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& hop = *static_cast<Hop*>(user);
  if (hop.follow) return size * count;
  if (hop.body.empty() && hop.expected_length > 0) {
    hop.body.reserve(static_cast<std::size_t>(std::min(hop.expected_length, kMaxBodyReserve)));
  }
  hop.body.append(data, size * count);
  return size * count;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Hop*>(user)->exchange->cancelled() ? 1 : 0;
}

void apply_method(CURL* easy, const PageRequest& request) {
  curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);  // clears what the previous hop set
  curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, nullptr);
  if (request.method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    return;
  }
  // As browsers do, POST, PUT and PATCH without a body send an empty one.
  bool has_body = request.body || request.method == "POST" || request.method == "PUT" ||
                  request.method == "PATCH";
  if (has_body) {
    static constexpr char kEmpty[] = "";
    const std::string_view body = request.body ? std::string_view(*request.body) : kEmpty;
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
  }
  if (request.method != (has_body ? "POST" : "GET")) {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
}

CurlSlist header_list(const HeaderList& headers) {
  CurlSlist list;
  auto append = [&list](const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (grown != nullptr) {
      list.release();
      list.reset(grown);
    }
  };
  for (const auto& [name, value] : headers) {
    // "Name:" would tell curl to leave the header out; "Name;" sends it empty.
    append(value.empty() ? name + ";" : name + ": " + value);
  }
  // No "Expect: 100-continue" round trip before larger bodies.
  if (find_header(headers, "expect") == nullptr) append("Expect:");
  return list;
}

std::string curl_error(CURLcode code, const char* detail) {
  return url_for_page(detail[0] != '\0' ? detail : curl_easy_strerror(code));
}

bool same_origin(CURLU* a, CURLU* b) {
  for (CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
    unsigned flags = part == CURLUPART_PORT ? CURLU_DEFAULT_PORT : 0;
    if (url_part(a, part, flags) != url_part(b, part, flags)) return false;
  }
  return true;
}

// Turns the request into the one for the redirect target, as browsers do.
void rewrite_for_redirect(PageRequest& request, long status, bool cross_origin) {
  bool to_get = (status == 303 && request.method != "HEAD") ||
                ((status == 301 || status == 302) && request.method == "POST");
  if (to_get) {
    request.method = "GET";
    request.body.reset();
    for (auto name : {"content-type", "content-encoding", "content-language", "content-location"}) {
      remove_header(request.headers, name);
    }
  }
  if (cross_origin) {
    for (auto name : {"authorization", "cookie", "proxy-authorization"}) {
      remove_header(request.headers, name);
    }
  }
}

}  // namespace

void run_transfer(const HttpClient& client, PageRequest request, Exchange& exchange) {
  if (exchange.cancelled()) return;
  CurlEasy easy(curl_easy_init());
  if (!easy) {
    exchange.fail("failed to start the request");
    return;
  }
  client.configure(easy.get());
  Hop hop;
  hop.exchange = &exchange;
  char detail[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(easy.get(), CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(easy.get(), CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(easy.get(), CURLOPT_HEADERDATA, &hop);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &hop);
  curl_easy_setopt(easy.get(), CURLOPT_XFERINFOFUNCTION, &on_progress);
  curl_easy_setopt(easy.get(), CURLOPT_XFERINFODATA, &hop);
  curl_easy_setopt(easy.get(), CURLOPT_NOPROGRESS, 0L);

  for (int redirects = 0;; ++redirects) {
    CurlSlist headers = header_list(request.headers);
    curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headers.get());
    apply_method(easy.get(), request);
    curl_easy_setopt(easy.get(), CURLOPT_CURLU, request.url.get());
    hop = Hop();
    hop.exchange = &exchange;
    hop.easy = easy.get();
    hop.url = url_for_page(url_part(request.url.get(), CURLUPART_URL).value_or(""));
    detail[0] = '\0';

    CURLcode code = curl_easy_perform(easy.get());
    if (code != CURLE_OK) {
      exchange.fail(exchange.cancelled() ? kCancelledText : curl_error(code, detail));
      return;
    }
    if (!hop.follow) break;

    if (redirects == kMaxRedirects) {
      exchange.fail("too many redirects");
      return;
    }
    const std::string location = *find_header(hop.headers, "location");
    CurlUrl next(curl_url_dup(request.url.get()));
    if (!next || curl_url_set(next.get(), CURLUPART_URL, location.c_str(), CURLU_DISALLOW_USER) !=
                     CURLUE_OK) {
      exchange.fail(scope_refusal(url_for_page(location)));
      return;
    }
    if (!client.scope().admits(next.get())) {
      exchange.fail(
          scope_refusal(url_for_page(url_part(next.get(), CURLUPART_URL).value_or(location))));
      return;
    }
    rewrite_for_redirect(request, hop.status, !same_origin(request.url.get(), next.get()));
    curl_easy_setopt(easy.get(), CURLOPT_CURLU, next.get());
    request.url = std::move(next);
  }

  if (!hop.head_done) {  // a response without a header block (HTTP/0.9)
    long status = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
    exchange.deliver_head({status, "", hop.url, hop.headers});
  }
  exchange.deliver_body(std::move(hop.body));
}

}  // namespace mivodesk_lib::http
