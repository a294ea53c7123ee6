#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "core/call.h"
#include "runtime/main_thread.h"

namespace mivodesk_lib::runtime {

// Releases an object on the main thread. Let go of on another thread, the
// object is handed to the main-thread queue and released there; once that
// queue has closed (the app is ending) it is left alone, since releasing it
// on the wrong thread is worse than not releasing it at all.
struct ReleaseOnMainThread {
  template <typename T>
  void operator()(T* object) const {
    if (object == nullptr) return;
    if (on_main_thread()) {
      std::unique_ptr<T> owned(object);
      return;
    }
    run_on_main_thread([object] { std::unique_ptr<T> owned(object); });
  }
};

// A shared object that belongs to the main thread: it is made there, and
// copies of the pointer may travel through any thread and be dropped on any
// thread, but the object is released on the main thread only, whichever copy
// goes last. Holders of web engine objects are made this way.
template <typename T>
using MainThreadShared = std::shared_ptr<T>;

template <typename T, typename... Args>
MainThreadShared<T> make_main_thread_shared(Args&&... args) {
  expect_main_thread("a main-thread object made");
  return std::unique_ptr<T, ReleaseOnMainThread>(
      std::make_unique<T>(std::forward<Args>(args)...).release());
}

// A Responder for a page call whose answer is given to the page by `settle`
// on the main thread. The Responder may be called, copied and dropped on any
// thread (an HTTP transfer answers from its worker and then lets go of its
// copy); `settle` runs on the main thread once, and it and all it holds are
// released on the main thread, whichever copy of the Responder goes last.
// Made on the main thread.
Responder respond_on_main_thread(std::function<void(Answer)> settle);

}  // namespace mivodesk_lib::runtime
