#pragma once

#include <string>

#include <webkit2/webkit2.h>

namespace mivodesk_lib {

class Router;

// The one path from a page to the native side. Registers the "mivo" message
// handler (with reply) on the content manager that belongs to the web view of
// window `label` alone, so every call is known to come from that window. A page
// posts { cmd, args } and gets { ok: true, value } or { ok: false, error } back.
// Only the top frame of the view has the handler, so frames inside a page
// cannot call; calls from a document that is not one of the app's own pages
// are refused. When the view's page goes (a new document loads, the web
// process ends, the view is destroyed) the router's services are told.
void attach_ipc_bridge(WebKitUserContentManager* manager, WebKitWebView* view, std::string label,
                       Router& router);

}  // namespace mivodesk_lib
