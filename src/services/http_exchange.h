#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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

// Bytes of a body that the shell holds for a page at most (beyond one network
// read): once this much has arrived and the page has not taken it, the
// transfer pauses until the page reads. A service that streams without end
// therefore costs the shell this much, however long the page takes.
inline constexpr std::size_t kBodyWindow = 1024 * 1024;

// One request from http:fetch until the page has taken its body. The page's
// calls wait on it from the main thread; the transfer on the engine's thread fills
// it in. Every waiter is answered exactly once: with the head, a piece of the
// body, the body's end, or the error that ended the request, whichever
// applies when it settles.
class Exchange {
 public:
  // `on_finished` runs once, from whichever thread settles it, when the page
  // has nothing more to take (see `finished`), so that the exchange can leave
  // the table that finds it without a walk over all the others.
  explicit Exchange(std::function<void()> on_finished = {})
      : on_finished_(std::move(on_finished)) {}

  // Page side.
  void await_head(Responder respond);
  // The next piece of the body as base64 text: all the bytes that have
  // arrived since the last piece (at least one, at most about kBodyWindow),
  // or "" once the body has ended. Pieces are answered in the order asked.
  void await_body(Responder respond);
  // Ends the request: waiters still pending get "request cancelled", and the
  // transfer stops at once.
  void cancel();
  // Whether the page has nothing more to take from it (the body's end or the
  // error was answered, or the page cancelled).
  bool finished() const;

  // Transfer side.
  bool cancelled() const { return cancelled_.load(); }
  void deliver_head(ResponseHead head);
  // Offers bytes of the body. Taken (true) while the shell holds less than
  // kBodyWindow for the page; refused (false) when the window is full, and
  // the transfer should pause until `wants_body`.
  bool offer_body(std::string_view bytes);
  // Whether the page has room for more of the body.
  bool wants_body() const;
  void end_body();
  void fail(std::string error);
  // Called, from any thread, whenever the transfer should look again: the
  // page read a piece or cancelled. Empty to stop; set and cleared by the
  // transfer around its waits.
  void set_wake(std::function<void()> wake);

 private:
  enum class Phase { kWaitingHead, kHaveHead, kFailed };

  // Answers the failure to one waiter; releases the lock before the answer.
  void answer_failure(std::unique_lock<std::mutex>& guard, const Responder& respond);
  // The bytes held, as one piece for the page, leaving none held.
  std::string take_piece();
  void wake(std::unique_lock<std::mutex>& guard);
  // Marks the page done with it; the first time, tells `on_finished_`.
  void set_finished();

  mutable std::mutex lock_;
  Phase phase_ = Phase::kWaitingHead;
  std::optional<ResponseHead> head_;
  std::string body_;  // arrived and not yet taken by the page
  bool body_ended_ = false;
  std::string error_;
  bool finished_ = false;
  std::vector<Responder> head_waiters_;
  std::vector<Responder> body_waiters_;
  std::function<void()> wake_;
  std::atomic<bool> cancelled_{false};
  std::function<void()> on_finished_;
};

inline constexpr const char* kCancelledText = "request cancelled";

}  // namespace mivodesk_lib::http
