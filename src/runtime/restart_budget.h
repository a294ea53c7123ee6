#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace mivodesk_lib {

// How often a lost helper process is started again: at most `limit` times
// within any `window`. A fault that brings the process down at once after each
// start would otherwise start it again and again, a core busy for nothing;
// past the budget the loss stays, as it would without any restart.
class RestartBudget {
 public:
  using Clock = std::chrono::steady_clock;

  RestartBudget(std::size_t limit, Clock::duration window) : limit_(limit), window_(window) {}

  // Whether a restart at `now` is within the budget; a granted one counts.
  bool take(Clock::time_point now);

 private:
  std::size_t limit_;
  Clock::duration window_;
  std::deque<Clock::time_point> granted_;
};

}  // namespace mivodesk_lib
