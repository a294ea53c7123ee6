#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/result.h"
#include "services/http_client.h"
#include "services/http_transfer.h"

namespace mivodesk_lib::http {

using CurlMulti = Owned<CURLM, curl_multi_cleanup>;

// Runs every request of the pages on one thread, over one curl multi handle:
// its connection cache keeps connections to an origin open between requests
// (HTTP keep-alive, one TLS handshake for many requests), bounded by
// `TransferLimits::connections_kept`. Requests start in the order they came,
// within the client's limits (see TransferLimits). The thread runs while there
// are requests and ends when the last one has; the connections it kept stay
// with the multi handle for the next.
class TransferEngine {
 public:
  TransferEngine(const HttpClient& client, runtime::ThreadStart start);
  TransferEngine(const TransferEngine&) = delete;
  TransferEngine& operator=(const TransferEngine&) = delete;
  // Ends what still runs: its exchanges fail with "request cancelled".
  ~TransferEngine();

  // Queues the request. Fails, running nothing, only when no thread runs the
  // transfers and none can be started.
  Result<void> submit(PageRequest request, std::shared_ptr<Exchange> exchange);

 private:
  using Clock = std::chrono::steady_clock;

  // A transfer and where it stands; the engine thread's only.
  struct Entry {
    std::unique_ptr<Transfer> transfer;
    bool running = false;     // its handle is with curl
    bool holds_slot = false;  // counts against TransferLimits::slots
  };
  struct Arrival {
    std::uint64_t id;
    std::unique_ptr<Transfer> transfer;
  };
  struct SlotTaken {
    Clock::time_point at;
    std::uint64_t id;
  };

  void run(std::stop_token stop);
  void wake(std::uint64_t id);
  void take_in(Arrival arrival);
  // Ends a transfer that the page cancelled, or lets its paused body go on.
  void look_at(std::uint64_t id);
  // Starts waiting transfers while the limits allow; whether any is left
  // waiting that only the passing of a slot's hold can let start.
  void admit(Clock::time_point now);
  void release_old_slots(Clock::time_point now);
  bool can_admit() const;
  // Hands finished hops to their transfers; whether any transfer ended.
  bool collect_finished();
  void end(std::unordered_map<std::uint64_t, Entry>::iterator it);
  void give_slot_back(Entry& entry);
  int poll_timeout_ms(Clock::time_point now) const;
  void stop_all();

  const HttpClient& client_;
  const TransferLimits limits_;
  const runtime::ThreadStart start_;
  CurlMulti multi_;

  // Shared with the pages' calls, under lock_.
  std::mutex lock_;
  std::vector<Arrival> arrivals_;
  std::vector<std::uint64_t> woken_;
  bool running_ = false;
  std::uint64_t next_id_ = 1;
  std::jthread thread_;

  // The engine thread's.
  std::unordered_map<std::uint64_t, Entry> transfers_;
  std::deque<std::uint64_t> waiting_;  // ids in arrival order; ended ones are skipped
  std::deque<SlotTaken> slots_taken_;  // in the order taken; given back ones are skipped
  std::size_t slots_held_ = 0;
  std::size_t running_count_ = 0;
};

}  // namespace mivodesk_lib::http
