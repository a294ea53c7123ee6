/*
 * Holds one request's state between the page's calls on the main thread and the transfer on the
 * engine thread, all under one mutex. The transfer moves the phase from waiting for the head to
 * having it, or to failed, and offer_body either hands bytes straight to a waiting body call or
 * holds them up to kBodyWindow. Page calls answer from the current state or queue until the
 * transfer settles them; responders always run after the lock is released, while the wake callback
 * runs with it held.
 */
#include "services/http_exchange.h"

#include <utility>

#include "services/http_text.h"

namespace mivodesk_lib::http {

// Headers go out as a list of [name, value] pairs rather than an object, so repeated names and
// their arrival order survive.
nlohmann::json ResponseHead::to_json() const {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& [name, value] : headers) {
    list.push_back({bytes_to_text(name), bytes_to_text(value)});
  }
  return {{"status", status},
          {"statusText", bytes_to_text(status_text)},
          {"url", url},
          {"headers", std::move(list)}};
}

void Exchange::answer_failure(std::unique_lock<std::mutex>& guard, const Responder& respond) {
  std::string error = error_;
  set_finished();
  guard.unlock();
  respond(Answer::error(std::move(error)));
}

void Exchange::set_finished() {
  if (finished_) return;
  finished_ = true;
  if (on_finished_) on_finished_();
}

void Exchange::await_head(Responder respond) {
  std::unique_lock guard(lock_);
  switch (phase_) {
    case Phase::kWaitingHead:
      head_waiters_.push_back(std::move(respond));
      return;
    case Phase::kHaveHead: {
      nlohmann::json head = head_->to_json();
      guard.unlock();
      respond(Answer::value(std::move(head)));
      return;
    }
    case Phase::kFailed:
      answer_failure(guard, respond);
      return;
  }
}

std::string Exchange::take_piece() {
  std::string piece;
  piece.swap(body_);
  return piece;
}

void Exchange::wake(std::unique_lock<std::mutex>&) {
  // Called with the lock held, so that the transfer cannot clear the wake and
  // end its wait machinery while it runs.
  if (wake_) wake_();
}

void Exchange::await_body(Responder respond) {
  std::unique_lock guard(lock_);
  switch (phase_) {
    case Phase::kWaitingHead:
      body_waiters_.push_back(std::move(respond));
      return;
    case Phase::kHaveHead:
      // Everything held goes out as one piece: with 300 KB held the page gets all 300 KB in base64
      // and nothing stays held, so a transfer paused on the window can go on.
      if (!body_.empty()) {
        std::string piece = take_piece();
        wake(guard);  // a transfer paused on a full window goes on
        guard.unlock();
        respond(Answer::value(base64_encode(piece)));
      } else if (body_ended_) {
        set_finished();
        guard.unlock();
        respond(Answer::value(""));
      } else {
        body_waiters_.push_back(std::move(respond));
      }
      return;
    case Phase::kFailed:
      answer_failure(guard, respond);
      return;
  }
}

bool Exchange::finished() const {
  std::lock_guard guard(lock_);
  return finished_;
}

// cancelled_ is set before the waiters are failed, so the engine's check sees it; if the body had
// already ended, fail does nothing, yet the exchange is still marked finished.
void Exchange::cancel() {
  cancelled_.store(true);
  fail(kCancelledText);
  std::unique_lock guard(lock_);
  set_finished();
  std::string().swap(body_);
  wake(guard);
}

void Exchange::set_wake(std::function<void()> wake) {
  std::lock_guard guard(lock_);
  wake_ = std::move(wake);
}

void Exchange::deliver_head(ResponseHead head) {
  std::unique_lock guard(lock_);
  if (phase_ != Phase::kWaitingHead) return;
  phase_ = Phase::kHaveHead;
  head_ = std::move(head);
  nlohmann::json answer = head_->to_json();
  auto waiters = std::exchange(head_waiters_, {});
  guard.unlock();
  for (auto& respond : waiters) respond(Answer::value(answer));
}

bool Exchange::offer_body(std::string_view bytes) {
  std::unique_lock guard(lock_);
  // Bytes that cannot be used are reported as taken, so the transfer never pauses on them.
  if (phase_ != Phase::kHaveHead || body_ended_ || bytes.empty()) return true;
  if (!body_waiters_.empty()) {
    // The page is waiting: the bytes go to it at once, without being held.
    Responder respond = std::move(body_waiters_.front());
    body_waiters_.erase(body_waiters_.begin());
    guard.unlock();
    respond(Answer::value(base64_encode(bytes)));
    return true;
  }
  // Only a window already full refuses, so one offer can overshoot it: 1 MiB minus one byte held
  // plus a 16 KB read leaves about 1 MiB and 16 KB held.
  if (body_.size() >= kBodyWindow) return false;
  body_.append(bytes);
  return true;
}

bool Exchange::wants_body() const {
  std::lock_guard guard(lock_);
  // Outside the head phase it reports room, so a transfer never waits on the page before the head
  // arrives or after a failure.
  return phase_ != Phase::kHaveHead || body_.size() < kBodyWindow;
}

void Exchange::end_body() {
  std::unique_lock guard(lock_);
  if (phase_ != Phase::kHaveHead || body_ended_) return;
  body_ended_ = true;
  // Waiters wait only while nothing is held, so each of them gets the end.
  auto waiters = std::exchange(body_waiters_, {});
  // With no waiter, finishing waits until the page takes what is held and then asks once more.
  if (waiters.empty()) return;
  set_finished();
  guard.unlock();
  for (auto& respond : waiters) respond(Answer::value(""));
}

void Exchange::fail(std::string error) {
  std::unique_lock guard(lock_);
  if (phase_ == Phase::kFailed || body_ended_) return;
  phase_ = Phase::kFailed;
  error_ = std::move(error);
  std::string().swap(body_);  // what the page had not taken goes with the request
  auto waiters = std::exchange(head_waiters_, {});
  for (auto& w : body_waiters_) waiters.push_back(std::move(w));
  body_waiters_.clear();
  // With no waiter it stays unfinished; the next await gets the error through answer_failure.
  if (!waiters.empty()) set_finished();
  std::string text = error_;
  guard.unlock();
  for (auto& respond : waiters) respond(Answer::error(text));
}

}  // namespace mivodesk_lib::http
