#include "services/http_client.h"

#include <sys/mman.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string_view>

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
std::string combined_bundle(const std::string& extra_ca_file, const std::string& system_file) {
  if (extra_ca_file.empty()) return {};
  std::string extra = read_file(extra_ca_file);
  if (extra.empty()) return {};
  return (system_file.empty() ? "" : read_file(system_file)) + "\n" + extra;
}

// The bundle of roots that curl reads by default; empty when it has none.
std::string default_ca_file() {
  CurlEasy probe(curl_easy_init());
  char* path = nullptr;
  if (!probe || curl_easy_getinfo(probe.get(), CURLINFO_CAINFO, &path) != CURLE_OK ||
      path == nullptr) {
    return {};
  }
  return path;
}

// An anonymous in-memory file that holds `bytes`; an invalid one when it
// cannot be made.
UniqueFd memory_file(std::string_view bytes) {
  UniqueFd fd(::memfd_create("mivo-ca-bundle", MFD_CLOEXEC));
  while (fd.valid() && !bytes.empty()) {
    const ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
    if (n <= 0) return UniqueFd();
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return fd;
}

}  // namespace

HttpClientOptions configured_client_options() {
  return {HttpScope::configured(), build_settings::kTestBuild ? build_settings::kTestCaFile : ""};
}

HttpClient::HttpClient(HttpClientOptions options)
    : scope_(std::move(options.scope)), timeouts_(options.timeouts), limits_(options.limits) {
  ensure_curl_initialised();
  const std::string system_file = default_ca_file();
  ca_bundle_ = combined_bundle(options.extra_ca_file, system_file);
  // curl keeps the roots it has read for all the connections of its multi
  // handle only when they come from one file alone: it reads roots given in
  // memory, or a folder of them beside the file, again for every new
  // connection, tens of milliseconds for a full set. So the combined roots go
  // to a file of their own that lives as long as the client, and the system's
  // folder of roots (the same roots as its bundle) is not read.
  if (!ca_bundle_.empty()) {
    ca_file_ = memory_file(ca_bundle_);
    if (ca_file_.valid()) {
      ca_path_ = "/proc/self/fd/" + std::to_string(ca_file_.get());
      std::string().swap(ca_bundle_);
    }
  }
  roots_from_file_only_ = !ca_path_.empty() || (ca_bundle_.empty() && !system_file.empty());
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
  if (roots_from_file_only_) curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
  if (!ca_path_.empty()) {
    curl_easy_setopt(easy, CURLOPT_CAINFO, ca_path_.c_str());
  } else if (!ca_bundle_.empty()) {
    curl_blob blob{const_cast<char*>(ca_bundle_.data()), ca_bundle_.size(), CURL_BLOB_NOCOPY};
    curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
  }
}

}  // namespace mivodesk_lib::http
