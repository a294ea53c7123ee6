#include "services/http_exchange.h"

#include <utility>

#include "services/http_text.h"

namespace mivodesk_lib::http {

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
  finished_ = true;
  guard.unlock();
  respond(Answer::error(std::move(error)));
}

void Exchange::await_head(Responder respond) {
  std::unique_lock guard(lock_);
  switch (phase_) {
    case Phase::kWaitingHead:
      head_waiters_.push_back(std::move(respond));
      return;
    case Phase::kHaveHead:
    case Phase::kComplete: {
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

void Exchange::await_body(Responder respond) {
  std::unique_lock guard(lock_);
  switch (phase_) {
    case Phase::kWaitingHead:
    case Phase::kHaveHead:
      body_waiters_.push_back(std::move(respond));
      return;
    case Phase::kComplete: {
      std::string body = base64_encode(body_);
      std::string().swap(body_);  // the page has taken it
      finished_ = true;
      guard.unlock();
      respond(Answer::value(std::move(body)));
      return;
    }
    case Phase::kFailed:
      answer_failure(guard, respond);
      return;
  }
}

bool Exchange::finished() const {
  std::lock_guard guard(lock_);
  return finished_;
}

void Exchange::cancel() {
  cancelled_.store(true);
  fail(kCancelledText);
  std::lock_guard guard(lock_);
  finished_ = true;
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

void Exchange::deliver_body(std::string body) {
  std::unique_lock guard(lock_);
  if (phase_ != Phase::kHaveHead) return;
  phase_ = Phase::kComplete;
  body_ = std::move(body);
  auto waiters = std::exchange(body_waiters_, {});
  if (waiters.empty()) return;  // kept until the page asks for it
  finished_ = true;
  std::string encoded = base64_encode(body_);
  std::string().swap(body_);
  guard.unlock();
  // The last waiter takes the text itself; there is hardly ever more than one.
  for (std::size_t i = 0; i + 1 < waiters.size(); ++i) waiters[i](Answer::value(encoded));
  waiters.back()(Answer::value(std::move(encoded)));
}

void Exchange::fail(std::string error) {
  std::unique_lock guard(lock_);
  if (phase_ == Phase::kComplete || phase_ == Phase::kFailed) return;
  phase_ = Phase::kFailed;
  error_ = std::move(error);
  auto waiters = std::exchange(head_waiters_, {});
  for (auto& w : body_waiters_) waiters.push_back(std::move(w));
  body_waiters_.clear();
  if (!waiters.empty()) finished_ = true;
  std::string text = error_;
  guard.unlock();
  for (auto& respond : waiters) respond(Answer::error(text));
}

}  // namespace mivodesk_lib::http
