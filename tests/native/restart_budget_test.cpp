/*
 * Checks a restart limiter built from a count and a window. take(t) grants while fewer than the
 * count of earlier grants lie in the window ending at t, a grant exactly one window old no longer
 * counts, and a refusal is not recorded.
 */
#include "runtime/restart_budget.h"

#include <gtest/gtest.h>

namespace mivodesk_lib {
namespace {

using std::chrono::seconds;

TEST(RestartBudget, GrantsUpToTheLimitWithinTheWindowThenRefuses) {
  RestartBudget budget(3, seconds(60));
  const auto t0 = RestartBudget::Clock::time_point{} + seconds(1000);
  EXPECT_TRUE(budget.take(t0));
  EXPECT_TRUE(budget.take(t0 + seconds(1)));
  EXPECT_TRUE(budget.take(t0 + seconds(2)));
  EXPECT_FALSE(budget.take(t0 + seconds(3)));
  EXPECT_FALSE(budget.take(t0 + seconds(59)));
  // A refused restart does not count: the first grant leaves the window at 60 s.
  EXPECT_TRUE(budget.take(t0 + seconds(60)));
  EXPECT_FALSE(budget.take(t0 + seconds(60)));
  EXPECT_TRUE(budget.take(t0 + seconds(200)));
}

// With 30 s between calls, at most one earlier grant lies in a 60 s window, so the limit of three
// is never reached.
TEST(RestartBudget, RareLossesAreAlwaysRestarted) {
  RestartBudget budget(3, seconds(60));
  auto t = RestartBudget::Clock::time_point{} + seconds(1000);
  for (int i = 0; i < 20; ++i, t += seconds(30)) EXPECT_TRUE(budget.take(t)) << i;
}

}  // namespace
}  // namespace mivodesk_lib
