/*
 * Delivers a push to a window's page by evaluating a script that calls the receiver the page
 * registered under a global symbol.
 */
#include "shell/page_push.h"

#include "shell/window_registry.h"

namespace mivodesk_lib {

void WebViewPush::push(const std::string& window_label, const std::string& kind,
                       const nlohmann::json& payload) {
  WebKitWebView* view = window_registry().web_view(window_label);
  if (view == nullptr) return;
  // JSON text is a valid script literal, so the values need no other escaping.
  const auto dump = [](const nlohmann::json& v) {
    return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  };
  // The optional call lets a page without the receiver ignore the push. For example, kind "tick"
  // with {"n":1} gives globalThis[Symbol.for('mivo.ipc.push')]?.("tick",{"n":1});
  const std::string script = "globalThis[Symbol.for('mivo.ipc.push')]?.(" +
                             dump(nlohmann::json(kind)) + "," + dump(payload) + ");";
  // With no callback, neither the result nor any script error is seen.
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace mivodesk_lib
