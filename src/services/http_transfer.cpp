#include "services/http_transfer.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "services/http_text.h"

namespace mivodesk_lib::http {

// What the callbacks of one transfer collect, hop by hop.
struct Transfer::Hop {
  Exchange* exchange = nullptr;
  CURL* easy = nullptr;
  std::string url;  // of this hop, as shown to the page
  long status = 0;
  std::string status_text;
  HeaderList headers;
  bool head_done = false;   // the final header block of this hop has ended
  bool follow = false;      // this hop is a redirect that will be followed
  bool head_given = false;  // the exchange has the head of the final response
  bool paused = false;      // the body waits for the page to take what it holds
};

namespace {

using Hop = Transfer::Hop;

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

// Hands the head to the exchange once; a response without a header block
// (HTTP/0.9) gets the status curl saw and no headers.
void give_head(Hop& hop) {
  if (hop.head_given) return;
  hop.head_given = true;
  if (!hop.head_done) curl_easy_getinfo(hop.easy, CURLINFO_RESPONSE_CODE, &hop.status);
  hop.exchange->deliver_head({hop.status, hop.status_text, hop.url, hop.headers});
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
      if (!hop.follow) give_head(hop);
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

// The body goes to the page piece by piece as it arrives. When the page holds
// a full window it has not taken, the transfer pauses: curl keeps this read
// and stops reading the socket until the page takes what is held.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& hop = *static_cast<Hop*>(user);
  const size_t length = size * count;
  if (hop.follow) return length;
  if (hop.exchange->cancelled()) return CURL_WRITEFUNC_ERROR;
  give_head(hop);
  if (!hop.exchange->offer_body({data, length})) {
    hop.paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  return length;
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

Transfer::Transfer(const HttpClient& client, PageRequest request,
                   std::shared_ptr<Exchange> exchange)
    : client_(client),
      request_(std::move(request)),
      exchange_(std::move(exchange)),
      hop_(std::make_unique<Hop>()) {}

Transfer::~Transfer() {
  // The exchange calls the wake under its lock, so none is under way once
  // this has returned.
  if (watched_) exchange_->set_wake({});
}

void Transfer::watch(std::function<void()> wake) {
  watched_ = true;
  exchange_->set_wake(std::move(wake));
}

CURL* Transfer::begin() {
  if (exchange_->cancelled()) return nullptr;
  easy_.reset(curl_easy_init());
  if (!easy_) {
    exchange_->fail("failed to start the request");
    return nullptr;
  }
  CURL* easy = easy_.get();
  client_.configure(easy);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, detail_);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, hop_.get());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, hop_.get());
  set_up_hop();
  return easy;
}

void Transfer::set_up_hop() {
  CURL* easy = easy_.get();
  headers_ = header_list(request_.headers);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers_.get());
  apply_method(easy, request_);
  curl_easy_setopt(easy, CURLOPT_CURLU, request_.url.get());
  *hop_ = Hop();
  hop_->exchange = exchange_.get();
  hop_->easy = easy;
  hop_->url = url_for_page(url_part(request_.url.get(), CURLUPART_URL).value_or(""));
  detail_[0] = '\0';
}

void Transfer::resume_if_wanted() {
  if (hop_->paused && exchange_->wants_body()) {
    hop_->paused = false;
    curl_easy_pause(easy_.get(), CURLPAUSE_CONT);  // may hand over the kept read at once
  }
}

bool Transfer::hop_done(CURLcode code) {
  Exchange& exchange = *exchange_;
  if (code != CURLE_OK) {
    exchange.fail(exchange.cancelled() ? kCancelledText : curl_error(code, detail_));
    return false;
  }
  if (!hop_->follow) {
    give_head(*hop_);  // an empty body, or none (HEAD)
    exchange.end_body();
    return false;
  }
  if (redirects_ == kMaxRedirects) {
    exchange.fail("too many redirects");
    return false;
  }
  ++redirects_;
  const std::string location = *find_header(hop_->headers, "location");
  CurlUrl next(curl_url_dup(request_.url.get()));
  if (!next ||
      curl_url_set(next.get(), CURLUPART_URL, location.c_str(), CURLU_DISALLOW_USER) != CURLUE_OK) {
    exchange.fail(scope_refusal(url_for_page(location)));
    return false;
  }
  if (!client_.scope().admits(next.get())) {
    exchange.fail(
        scope_refusal(url_for_page(url_part(next.get(), CURLUPART_URL).value_or(location))));
    return false;
  }
  rewrite_for_redirect(request_, hop_->status, !same_origin(request_.url.get(), next.get()));
  request_.url = std::move(next);
  set_up_hop();
  return true;
}

}  // namespace mivodesk_lib::http
