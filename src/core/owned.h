#pragma once

#include <unistd.h>

#include <memory>
#include <utility>

#include <glib-object.h>

// Owners for the C handles of the native side, so that every path out of a
// function releases them: GLib memory and boxed types, GObject references
// (floating ones sunk on the way in) and file descriptors.
namespace mivodesk_lib {

// Frees a handle with the C function `Free`; a null handle is left alone.
template <auto Free>
struct FreeWith {
  template <typename T>
  void operator()(T* handle) const noexcept {
    if (handle != nullptr) Free(handle);
  }
};

// A handle owned until it goes out of scope, freed with `Free`. The web
// engine's boxed types are owned the same way, e.g.
// Owned<WebKitScriptMessageReply, webkit_script_message_reply_unref>.
template <typename T, auto Free>
using Owned = std::unique_ptr<T, FreeWith<Free>>;

using GCharPtr = Owned<gchar, g_free>;
using GErrorPtr = Owned<GError, g_error_free>;
using GUriPtr = Owned<GUri, g_uri_unref>;
using GBytesPtr = Owned<GBytes, g_bytes_unref>;

// An owned GObject reference (a JSCValue, a widget, a web context...).
template <typename T>
using GObjectPtr = Owned<T, g_object_unref>;

// Takes ownership of a reference the caller already holds (a "transfer full"
// return that is not floating).
template <typename T>
GObjectPtr<T> adopt(T* object) {
  return GObjectPtr<T>(object);
}

// Adds a reference to a borrowed object and owns it.
template <typename T>
GObjectPtr<T> retain(T* object) {
  if (object != nullptr) g_object_ref(object);
  return GObjectPtr<T>(object);
}

// Owns a newly created object whose first reference may be floating (GTK
// widgets): the floating reference is sunk, so dropping the pointer on any
// path frees the object, and a container it is added to takes a reference of
// its own.
template <typename T>
GObjectPtr<T> sink(T* object) {
  if (object != nullptr) g_object_ref_sink(object);
  return GObjectPtr<T>(object);
}

// An owned file descriptor, closed when it goes out of scope.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~UniqueFd() { close(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  int release() { return std::exchange(fd_, -1); }
  // Closes the descriptor now; the result of close(2), 0 when there was none.
  int close() {
    const int rc = fd_ >= 0 ? ::close(fd_) : 0;
    fd_ = -1;
    return rc;
  }

 private:
  int fd_ = -1;
};

}  // namespace mivodesk_lib
