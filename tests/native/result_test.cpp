/*
 * Exercises Result, which holds a value or a Failure, and the MIVO_TRY early-return macro. A
 * Failure converts into a Result of any type, a plain value converts into Result<T>, and a default
 * Result<void> is a success.
 */
#include "core/result.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace mivodesk_lib {
namespace {

Result<int> parse_digit(char c) {
  if (c < '0' || c > '9') return Failure{std::string("not a digit: ") + c};
  return c - '0';
}

// Two digits through the early return: the first failure is the answer, and
// nothing after it runs.
Result<int> parse_two(const char* text, int& steps) {
  // On failure this returns that failure from parse_two at once. On success it binds tens to the
  // outcome, which is dereferenced below.
  MIVO_TRY(tens, parse_digit(text[0]));
  ++steps;
  MIVO_TRY(ones, parse_digit(text[1]));
  ++steps;
  return *tens * 10 + *ones;
}

TEST(Result, EarlyReturnPassesTheFirstFailureOn) {
  int steps = 0;
  EXPECT_EQ(*parse_two("42", steps), 42);
  EXPECT_EQ(steps, 2);

  steps = 0;
  auto first = parse_two("x2", steps);
  ASSERT_FALSE(first.ok());
  EXPECT_EQ(first.error(), "not a digit: x");
  EXPECT_EQ(steps, 0);

  steps = 0;
  auto second = parse_two("4y", steps);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), "not a digit: y");
  EXPECT_EQ(steps, 1);
}

TEST(Result, HoldsMoveOnlyValuesAndNoValueAtAll) {
  Result<std::unique_ptr<int>> owned = std::make_unique<int>(7);
  ASSERT_TRUE(owned);
  std::unique_ptr<int> taken = std::move(owned).value();
  EXPECT_EQ(*taken, 7);

  Result<void> done;
  EXPECT_TRUE(done.ok());
  Result<void> failed = Failure{"disk full"};
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "disk full");
  // failure() carries the error into a Result of another value type, here from void to
  // std::string.
  EXPECT_EQ(Result<std::string>(failed.failure()).error(), "disk full");
}

}  // namespace
}  // namespace mivodesk_lib
