#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>

#include "runtime/task_runtime.h"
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

// How much of the machine the pages' requests may take at once. All of them
// run on one thread, over connections that are kept and reused. A burst of
// requests starts `slots` at a time and the rest wait in order; a request gives
// its slot up when it ends or when it has held it for `slot_hold`, so that a
// server that does not answer, or a stream that does not end, slows the
// requests behind it by that much at most and never stops them. However many
// are slow, no more than `open` run at once (each holds a connection): beyond
// that a request waits until one ends, at the latest at the stall limit.
// Idle connections are kept for reuse up to `connections_kept`.
struct TransferLimits {
  std::size_t slots = 32;
  std::chrono::milliseconds slot_hold{1000};
  std::size_t open = 256;
  long connections_kept = 32;
};

struct HttpClientOptions {
  HttpScope scope;
  // A PEM file of extra roots to trust beside the system's; empty for none.
  std::string extra_ca_file;
  HttpTimeouts timeouts = {};
  TransferLimits limits = {};
  // Starts the thread that runs the transfers (tests stand in a failing one).
  runtime::ThreadStart start_thread = runtime::start_thread;
};

// The options of this build: the configured scope, and the test CA in a test
// build.
HttpClientOptions configured_client_options();

// What every request of the pages shares: the URL scope, one in-memory cookie
// jar, DNS cache and TLS session cache across all requests, and the trusted
// roots. The transfers use it from their thread, the pages' calls read the
// scope from the main thread; nothing of it changes after it is made.
class HttpClient {
 public:
  explicit HttpClient(HttpClientOptions options);
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  const HttpScope& scope() const { return scope_; }
  const TransferLimits& limits() const { return limits_; }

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
  TransferLimits limits_;
  std::string ca_bundle_;  // the system's roots plus the extra ones; empty: curl's default
  UniqueFd ca_file_;       // ca_bundle_ as a file, read through ca_path_
  std::string ca_path_;
  bool roots_from_file_only_ = false;  // the roots come from one bundle file, not a folder too
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
  CurlShare share_;
};

}  // namespace mivodesk_lib::http
