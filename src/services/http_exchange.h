#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/call.h"
#include "services/http_request.h"

namespace mivodesk_lib::http {

// The head of the final response: what http:fetch_send answers.
struct ResponseHead {
  long status = 0;
  std::string status_text;
  std::string url;     // after redirects
  HeaderList headers;  // bytes, in arrival order
  nlohmann::json to_json() const;
};

// One request from http:fetch until the page has taken its body. The page's
// calls wait on it from the main thread; the transfer on a worker thread fills
// it in. Every waiter is answered exactly once: with the head, the body, or the
// error that ended the request, whichever applies when it settles.
class Exchange {
 public:
  // Page side.
  void await_head(Responder respond);
  void await_body(Responder respond);  // the whole body, as base64 text
  // Ends the request: waiters still pending get "request cancelled", and the
  // transfer stops at its next progress check.
  void cancel();
  // Whether the page has nothing more to take from it (the body or the error
  // was answered, or the page cancelled).
  bool finished() const;

  // Transfer side.
  bool cancelled() const { return cancelled_.load(); }
  void deliver_head(ResponseHead head);
  void deliver_body(std::string body);
  void fail(std::string error);

 private:
  enum class Phase { kWaitingHead, kHaveHead, kComplete, kFailed };

  // Answers the failure to one waiter; releases the lock before the answer.
  void answer_failure(std::unique_lock<std::mutex>& guard, const Responder& respond);

  mutable std::mutex lock_;
  Phase phase_ = Phase::kWaitingHead;
  std::optional<ResponseHead> head_;
  std::string body_;
  std::string error_;
  bool finished_ = false;
  std::vector<Responder> head_waiters_;
  std::vector<Responder> body_waiters_;
  std::atomic<bool> cancelled_{false};
};

inline constexpr const char* kCancelledText = "request cancelled";

}  // namespace mivodesk_lib::http
