#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace mivodesk_lib {

// The error half of a Result: the text a caller passes on or shows. A Failure
// converts to a Result of any type, so an error travels up unchanged.
struct Failure {
  std::string text;
};

// A value or an error text. Every seam of the native side reports its outcome
// this way: the pages receive the text of a failed call as the reason of the
// rejected promise, and the start-up prints it before it ends the process.
template <typename T>
class Result {
 public:
  Result(T v) : state_(std::in_place_index<0>, std::move(v)) {}  // NOLINT: implicit on purpose
  Result(Failure f) : state_(std::in_place_index<1>, std::move(f)) {}  // NOLINT

  static Result value(T v) { return Result(std::move(v)); }
  static Result error(std::string text) { return Result(Failure{std::move(text)}); }

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  const T& value() const& { return std::get<0>(state_); }
  T& value() & { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const T& operator*() const& { return value(); }
  T& operator*() & { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  const T* operator->() const { return &value(); }
  T* operator->() { return &value(); }

  const std::string& error() const { return std::get<1>(state_).text; }
  Failure failure() && { return std::get<1>(std::move(state_)); }
  Failure failure() const& { return std::get<1>(state_); }

 private:
  std::variant<T, Failure> state_;
};

// The outcome of an action that has no value: done, or an error text. Its
// only content is the failure, so it must not be dropped unread.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure f) : error_(std::move(f.text)) {}  // NOLINT: implicit on purpose

  static Result value() { return Result(); }
  static Result error(std::string text) { return Result(Failure{std::move(text)}); }

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }

  const std::string& error() const { return *error_; }
  Failure failure() const { return Failure{*error_}; }

 private:
  std::optional<std::string> error_;
};

}  // namespace mivodesk_lib

// The one early return: evaluates `expr` (a Result), and returns its failure
// from the enclosing function, which must itself return a Result, unless it
// holds a value. `name` then names the Result for the rest of the scope.
#define MIVO_TRY(name, expr) \
  auto name = (expr);        \
  if (!name.ok()) return std::move(name).failure()
