#include "services/http_engine.h"

#include <algorithm>
#include <utility>

namespace mivodesk_lib::http {
namespace {

// How often every transfer is looked at even without a wake-up: a safety net
// that bounds how stale a missed cancel or a paused body can be.
constexpr auto kSweepEvery = std::chrono::seconds(1);

void* as_private(std::uint64_t id) {
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(id));
}

std::uint64_t id_of(CURL* easy) {
  char* data = nullptr;
  curl_easy_getinfo(easy, CURLINFO_PRIVATE, &data);
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(data));
}

}  // namespace

TransferEngine::TransferEngine(const HttpClient& client, runtime::ThreadStart start)
    : client_(client), limits_(client.limits()), start_(std::move(start)) {
  ensure_curl_initialised();
  multi_.reset(curl_multi_init());
  if (multi_) {
    curl_multi_setopt(multi_.get(), CURLMOPT_MAXCONNECTS, limits_.connections_kept);
  }
}

TransferEngine::~TransferEngine() {
  std::jthread thread;
  {
    std::lock_guard guard(lock_);
    thread = std::move(thread_);
  }
  if (thread.joinable()) {
    thread.request_stop();
    if (multi_) curl_multi_wakeup(multi_.get());
    thread.join();
  }
  // Requests that arrived after the thread had stopped, if any.
  for (auto& arrival : arrivals_) arrival.transfer->exchange().fail(kCancelledText);
}

Result<void> TransferEngine::submit(PageRequest request, std::shared_ptr<Exchange> exchange) {
  if (!multi_) return Failure{"failed to start the request"};
  auto transfer = std::make_unique<Transfer>(client_, std::move(request), std::move(exchange));
  {
    std::lock_guard guard(lock_);
    if (!running_) {
      // The thread that ran before has left its loop and takes the lock no
      // more; it is joined first, so that never two run at once.
      if (thread_.joinable()) thread_.join();
      auto started = start_([this](std::stop_token stop) { run(stop); });
      if (!started) return std::move(started).failure();
      thread_ = std::move(*started);
      running_ = true;
    }
    arrivals_.push_back({next_id_++, std::move(transfer)});
  }
  curl_multi_wakeup(multi_.get());
  return {};
}

void TransferEngine::wake(std::uint64_t id) {
  {
    std::lock_guard guard(lock_);
    woken_.push_back(id);
  }
  curl_multi_wakeup(multi_.get());
}

void TransferEngine::run(std::stop_token stop) {
  auto last_sweep = Clock::now();
  for (;;) {
    std::vector<Arrival> arrived;
    std::vector<std::uint64_t> woken;
    {
      std::lock_guard guard(lock_);
      if (stop.stop_requested()) break;
      arrived.swap(arrivals_);
      woken.swap(woken_);
      if (arrived.empty() && woken.empty() && transfers_.empty()) {
        // Nothing is left to do; the next request starts a thread again.
        waiting_.clear();
        slots_taken_.clear();
        running_ = false;
        return;
      }
    }
    for (auto& arrival : arrived) take_in(std::move(arrival));
    for (std::uint64_t id : woken) look_at(id);
    auto now = Clock::now();
    if (now - last_sweep >= kSweepEvery) {
      last_sweep = now;
      std::vector<std::uint64_t> ids;
      ids.reserve(transfers_.size());
      for (const auto& [id, entry] : transfers_) ids.push_back(id);
      for (std::uint64_t id : ids) look_at(id);
    }

    admit(now);
    int still_running = 0;
    curl_multi_perform(multi_.get(), &still_running);
    const bool ended = collect_finished();
    if (ended && can_admit()) continue;  // the slots given back take waiting requests at once
    if (transfers_.empty()) continue;    // the last has ended: the thread ends without a wait
    curl_multi_poll(multi_.get(), nullptr, 0, poll_timeout_ms(Clock::now()), nullptr);
  }
  stop_all();
}

void TransferEngine::take_in(Arrival arrival) {
  Transfer& transfer = *arrival.transfer;
  transfer.watch([this, id = arrival.id] { wake(id); });
  transfers_.emplace(arrival.id, Entry{std::move(arrival.transfer)});
  waiting_.push_back(arrival.id);
  // A cancel that came before the watch woke nobody.
  if (transfer.exchange().cancelled()) look_at(arrival.id);
}

void TransferEngine::look_at(std::uint64_t id) {
  auto it = transfers_.find(id);
  if (it == transfers_.end()) return;
  Entry& entry = it->second;
  if (entry.transfer->exchange().cancelled()) {
    end(it);  // the exchange has failed with "request cancelled" already
  } else if (entry.running) {
    entry.transfer->resume_if_wanted();
  }
}

bool TransferEngine::can_admit() const {
  return !waiting_.empty() && slots_held_ < limits_.slots && running_count_ < limits_.open;
}

void TransferEngine::release_old_slots(Clock::time_point now) {
  while (!slots_taken_.empty()) {
    const SlotTaken& oldest = slots_taken_.front();
    auto it = transfers_.find(oldest.id);
    const bool held = it != transfers_.end() && it->second.holds_slot;
    if (held && now - oldest.at < limits_.slot_hold) return;
    if (held) give_slot_back(it->second);
    slots_taken_.pop_front();
  }
}

void TransferEngine::admit(Clock::time_point now) {
  release_old_slots(now);
  while (can_admit()) {
    const std::uint64_t id = waiting_.front();
    waiting_.pop_front();
    auto it = transfers_.find(id);
    if (it == transfers_.end()) continue;  // cancelled while it waited
    Entry& entry = it->second;
    CURL* easy = entry.transfer->begin();
    if (easy == nullptr) {
      transfers_.erase(it);  // its exchange has its error
      continue;
    }
    curl_easy_setopt(easy, CURLOPT_PRIVATE, as_private(id));
    if (curl_multi_add_handle(multi_.get(), easy) != CURLM_OK) {
      entry.transfer->exchange().fail("failed to start the request");
      transfers_.erase(it);
      continue;
    }
    entry.running = true;
    entry.holds_slot = true;
    ++running_count_;
    ++slots_held_;
    slots_taken_.push_back({now, id});
  }
}

bool TransferEngine::collect_finished() {
  bool ended = false;
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    CURL* easy = message->easy_handle;
    const CURLcode code = message->data.result;  // the message goes with the removal
    curl_multi_remove_handle(multi_.get(), easy);
    auto it = transfers_.find(id_of(easy));
    if (it == transfers_.end()) continue;
    Entry& entry = it->second;
    entry.running = false;
    --running_count_;
    if (entry.transfer->hop_done(code)) {
      // The next hop of a redirect, on the same handle and in the same slot.
      if (curl_multi_add_handle(multi_.get(), easy) == CURLM_OK) {
        entry.running = true;
        ++running_count_;
        continue;
      }
      entry.transfer->exchange().fail("failed to start the request");
    }
    give_slot_back(entry);
    transfers_.erase(it);
    ended = true;
  }
  return ended;
}

void TransferEngine::give_slot_back(Entry& entry) {
  if (!entry.holds_slot) return;
  entry.holds_slot = false;
  --slots_held_;
}

void TransferEngine::end(std::unordered_map<std::uint64_t, Entry>::iterator it) {
  Entry& entry = it->second;
  if (entry.running) {
    // curl closes a connection that a transfer leaves half done.
    curl_multi_remove_handle(multi_.get(), entry.transfer->easy());
    --running_count_;
  }
  give_slot_back(entry);
  transfers_.erase(it);
}

int TransferEngine::poll_timeout_ms(Clock::time_point now) const {
  auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(kSweepEvery);
  // A request that waits for a slot starts when the oldest one's hold has passed.
  if (!waiting_.empty() && slots_held_ >= limits_.slots && running_count_ < limits_.open) {
    for (const SlotTaken& taken : slots_taken_) {
      auto it = transfers_.find(taken.id);
      if (it == transfers_.end() || !it->second.holds_slot) continue;
      auto left = std::chrono::ceil<std::chrono::milliseconds>(taken.at + limits_.slot_hold - now);
      wait = std::clamp(left, std::chrono::milliseconds(0), wait);
      break;
    }
  }
  return static_cast<int>(wait.count());
}

void TransferEngine::stop_all() {
  for (auto& [id, entry] : transfers_) {
    if (entry.running) curl_multi_remove_handle(multi_.get(), entry.transfer->easy());
    entry.transfer->exchange().fail(kCancelledText);
  }
  transfers_.clear();
  waiting_.clear();
  slots_taken_.clear();
  slots_held_ = 0;
  running_count_ = 0;
  std::lock_guard guard(lock_);
  running_ = false;
}

}  // namespace mivodesk_lib::http
