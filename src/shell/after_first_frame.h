#pragma once

#include <chrono>
#include <functional>

#include <webkit2/webkit2.h>

namespace mivodesk_lib {

// Runs `then` once on the main thread: at the first frame that `view` shows
// after its page has loaded, or after `deadline` if that comes first (a page
// that fails to load, a window never drawn). Work that would compete with the
// view's first frame for the web process and the main thread waits for it.
void after_first_frame(WebKitWebView* view, std::chrono::milliseconds deadline,
                       std::function<void()> then);

}  // namespace mivodesk_lib
