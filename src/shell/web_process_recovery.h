#pragma once

#include <string>

#include <webkit2/webkit2.h>

namespace mivodesk_lib {

// Loads `uri` again in `view` when the web process that drew it is lost by a
// crash or by exceeding its memory limit, so the window comes back by itself
// with a fresh process. The two views share one web process: without this, one
// fault in it would blank both windows for the rest of the run. A view that
// keeps losing its process is left blank once its restart budget is spent.
void recover_lost_web_process(WebKitWebView* view, const std::string& uri);

}  // namespace mivodesk_lib
