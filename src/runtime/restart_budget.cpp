/*
 * Keeps the times of granted restarts; one a full window old or older no longer counts.
 */
#include "runtime/restart_budget.h"

namespace mivodesk_lib {

bool RestartBudget::take(Clock::time_point now) {
  while (!granted_.empty() && now - granted_.front() >= window_) granted_.pop_front();
  if (granted_.size() >= limit_) return false;
  granted_.push_back(now);
  return true;
}

}  // namespace mivodesk_lib
