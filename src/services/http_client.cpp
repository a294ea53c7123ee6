#include "services/http_client.h"

#include <fstream>
#include <sstream>

#include "config/build_settings.h"

namespace mivodesk_lib::http {
namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// curl takes one CA bundle, so the extra roots are appended to the system's
// own (the bundle curl would use by default) and handed over from memory.
std::string combined_bundle(const std::string& extra_ca_file) {
  if (extra_ca_file.empty()) return {};
  std::string extra = read_file(extra_ca_file);
  if (extra.empty()) return {};
  std::string system;
  CurlEasy probe(curl_easy_init());
  char* default_path = nullptr;
  if (probe && curl_easy_getinfo(probe.get(), CURLINFO_CAINFO, &default_path) == CURLE_OK &&
      default_path != nullptr) {
    system = read_file(default_path);
  }
  return system + "\n" + extra;
}

}  // namespace

HttpClientOptions configured_client_options() {
  return {HttpScope::configured(), build_settings::kTestBuild ? build_settings::kTestCaFile : ""};
}

HttpClient::HttpClient(HttpClientOptions options)
    : scope_(std::move(options.scope)), timeouts_(options.timeouts), limits_(options.limits) {
  ensure_curl_initialised();
  ca_bundle_ = combined_bundle(options.extra_ca_file);
  share_.reset(curl_share_init());
  if (share_) {
    curl_share_setopt(share_.get(), CURLSHOPT_LOCKFUNC, &HttpClient::lock);
    curl_share_setopt(share_.get(), CURLSHOPT_UNLOCKFUNC, &HttpClient::unlock);
    curl_share_setopt(share_.get(), CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    // A new connection to an origin seen before resumes its TLS session
    // instead of a full handshake.
    curl_share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
}

void HttpClient::lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
  static_cast<HttpClient*>(self)->locks_[data].lock();
}

void HttpClient::unlock(CURL*, curl_lock_data data, void* self) {
  static_cast<HttpClient*>(self)->locks_[data].unlock();
}

void HttpClient::configure(CURL* easy) const {
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, timeouts_.connect_ms);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, timeouts_.stall_seconds);
  if (share_) curl_easy_setopt(easy, CURLOPT_SHARE, share_.get());
  curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");  // the cookie engine, in memory only
  if (!ca_bundle_.empty()) {
    curl_blob blob{const_cast<char*>(ca_bundle_.data()), ca_bundle_.size(), CURL_BLOB_NOCOPY};
    curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
  }
}

}  // namespace mivodesk_lib::http
