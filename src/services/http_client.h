#pragma once

#include <array>
#include <mutex>
#include <string>

#include "services/http_scope.h"

namespace mivodesk_lib::http {

// How long a request may wait on the network before it fails with curl's
// text for the time-out. A pet service may think for as long as its
// protocol's 60-second request time-out before it sends a byte, so the stall
// limit lies well beyond that; it only ends requests that nobody answers.
struct HttpTimeouts {
  long connect_ms = 30'000;  // to set up the connection (and TLS)
  long stall_seconds = 90;   // with less than one byte a second arriving
};

struct HttpClientOptions {
  HttpScope scope;
  // A PEM file of extra roots to trust beside the system's; empty for none.
  std::string extra_ca_file;
  HttpTimeouts timeouts = {};
};

// The options of this build: the configured scope, and the test CA in a test
// build.
HttpClientOptions configured_client_options();

// What every request of the pages shares: the URL scope, one in-memory cookie
// jar (and DNS cache) across all requests, and the trusted roots. Thread-safe;
// transfers on several workers use it at once.
class HttpClient {
 public:
  explicit HttpClient(HttpClientOptions options);
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  const HttpScope& scope() const { return scope_; }

  // Sets the options that every transfer of the pages has: HTTP and HTTPS
  // only, TLS 1.2 or newer, the shared cookie jar, the trusted roots, the
  // connect time-out and the stall limit. Proxies
  // come from the environment (http_proxy, https_proxy, no_proxy), which curl
  // reads itself.
  void configure(CURL* easy) const;

 private:
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self);
  static void unlock(CURL*, curl_lock_data data, void* self);

  HttpScope scope_;
  HttpTimeouts timeouts_;
  std::string ca_bundle_;  // the system's roots plus the extra ones; empty: curl's default
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
  CurlShare share_;
};

}  // namespace mivodesk_lib::http
