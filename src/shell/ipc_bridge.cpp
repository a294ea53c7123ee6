#include "shell/ipc_bridge.h"

#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

#include "config/app_config.h"
#include "core/owned.h"
#include "routing/router.h"
#include "runtime/main_thread.h"
#include "runtime/main_thread_owned.h"
#include "services/page_origin.h"
#include "shell/ipc_message.h"

namespace mivodesk_lib {
namespace {

// The script world that holds the message handler. No page script can enter
// it, and script runs in it only where the bridge script below is injected:
// in the top frame alone. Frames inside a page therefore have no handler, so
// a frame of another origin (a sandboxed or data: frame) cannot call.
constexpr const char* kBridgeWorld = "mivo-bridge";

// The events that carry calls and answers between the page's own world and the
// bridge world. Both are dispatched on the top frame's window, which only
// script of the top page's origin may do; their details are JSON texts, which
// pass between worlds unchanged.
//
// In the bridge world: each call event goes to the handler, and its answer
// comes back as an answer event with the call's id.
constexpr const char* kBridgeScript = R"js((() => {
  const handler = window.webkit.messageHandlers.mivo;
  window.addEventListener('mivo-ipc-call', (event) => {
    if (typeof event.detail !== 'string') return;
    let call;
    try { call = JSON.parse(event.detail); } catch (e) { return; }
    if (!Array.isArray(call) || call.length !== 2) return;
    const [id, message] = call;
    const answer = (ok, value) => window.dispatchEvent(
      new CustomEvent('mivo-ipc-answer', { detail: JSON.stringify([id, ok, value]) }));
    handler.postMessage(message).then((value) => answer(true, value), (e) => answer(false, String(e)));
  });
})();)js";

// In the page's own world of the top frame: the handler that the page calls,
// `window.webkit.messageHandlers.mivo.postMessage(message)`, answered with a
// promise of the native reply.
constexpr const char* kPageScript = R"js((() => {
  const waiting = new Map();
  let last = 0;
  window.addEventListener('mivo-ipc-answer', (event) => {
    if (typeof event.detail !== 'string') return;
    const [id, ok, value] = JSON.parse(event.detail);
    const settle = waiting.get(id);
    if (!settle) return;
    waiting.delete(id);
    settle(ok, value);
  });
  const mivo = Object.freeze({
    postMessage(message) {
      return new Promise((resolve, reject) => {
        const id = ++last;
        const detail = JSON.stringify([id, message === undefined ? null : message]);
        waiting.set(id, (ok, value) => (ok ? resolve(value) : reject(value)));
        window.dispatchEvent(new CustomEvent('mivo-ipc-call', { detail }));
      });
    },
  });
  Object.defineProperty(window, 'webkit', {
    value: Object.freeze({ messageHandlers: Object.freeze({ mivo }) }),
  });
})();)js";

void add_top_frame_script(WebKitUserContentManager* manager, const char* source,
                          const char* world) {
  constexpr auto kFrames = WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
  constexpr auto kWhen = WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START;
  Owned<WebKitUserScript, webkit_user_script_unref> script(
      world != nullptr
          ? webkit_user_script_new_for_world(source, kFrames, kWhen, world, nullptr, nullptr)
          : webkit_user_script_new(source, kFrames, kWhen, nullptr, nullptr));
  webkit_user_content_manager_add_script(manager, script.get());
}

struct BridgeState {
  std::string label;
  WebKitWebView* view = nullptr;  // weak: cleared when the view goes
  Router* router = nullptr;
};

using ReplyPtr = Owned<WebKitScriptMessageReply, webkit_script_message_reply_unref>;

// Holds what is needed to settle one page promise: the engine's reply and the
// page's script context, both of which belong to the main thread. It is made,
// settled and released there only (see respond_on_main_thread); the checks
// below end a debug or test build at once when that rule is broken.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(retain(context)) {
    runtime::expect_main_thread("a script message reply taken");
  }
  ~PendingReply() { runtime::expect_main_thread("a script message reply released"); }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void settle(Answer answer) {
    runtime::expect_main_thread("a script message reply answered");
    if (std::exchange(settled_, true)) return;
    auto value = answer.ok() && answer.value().is_string()
                     ? string_envelope(answer.value().get_ref<const std::string&>())
                     : json_envelope(answer);
    answer = Answer::value(nullptr);  // the page's value holds it now
    webkit_script_message_reply_return_value(reply_.get(), value.get());
  }

 private:
  GObjectPtr<JSCValue> json_envelope(const Answer& answer) {
    nlohmann::json envelope = answer.ok()
                                  ? nlohmann::json{{"ok", true}, {"value", answer.value()}}
                                  : nlohmann::json{{"ok", false}, {"error", answer.error()}};
    const std::string text =
        envelope.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return adopt(jsc_value_new_from_json(context_.get(), text.c_str()));
  }

  // A text answer (a response body, for one) becomes the page's string with
  // one copy, not through a JSON text of the whole envelope. Invalid UTF-8 is
  // replaced, as the JSON route would.
  GObjectPtr<JSCValue> string_envelope(const std::string& text) {
    const bool valid = g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
    std::string repaired;
    if (!valid) {
      repaired =
          nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    auto envelope = adopt(jsc_value_new_object(context_.get(), nullptr, nullptr));
    auto ok = adopt(jsc_value_new_boolean(context_.get(), TRUE));
    GBytesPtr bytes(g_bytes_new_static(text.data(), text.size()));
    auto string = valid ? adopt(jsc_value_new_string_from_bytes(context_.get(), bytes.get()))
                        : adopt(jsc_value_new_from_json(context_.get(), repaired.c_str()));
    jsc_value_object_set_property(envelope.get(), "ok", ok.get());
    jsc_value_object_set_property(envelope.get(), "value", string.get());
    return envelope;
  }

  ReplyPtr reply_;
  GObjectPtr<JSCContext> context_;
  bool settled_ = false;
};

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer user_data) {
  auto* state = static_cast<BridgeState*>(user_data);
  // The reply goes only into the Responder's settling function, which is
  // released on the main thread whichever copy of the Responder goes last (an
  // HTTP transfer drops its copy on its worker after the page was answered).
  Responder respond = runtime::respond_on_main_thread(
      [pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value))](
          Answer answer) { pending->settle(std::move(answer)); });

  // Only the app's own pages reach native code. Navigation to other origins is
  // blocked as well, so this also keeps out frames of other pages.
  const char* uri = state->view != nullptr ? webkit_web_view_get_uri(state->view) : nullptr;
  const std::string origin = page_origin(uri != nullptr ? uri : "");
  if (origin != kAppOrigin) {
    respond(Answer::error("IPC call refused: the page is not one of the app's own"));
    return TRUE;
  }

  nlohmann::json message = message_to_json(value).value_or(nullptr);
  if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
    respond(Answer::error("IPC call refused: malformed message"));
    return TRUE;
  }
  ArgsBody body = message.contains("args") ? std::move(message["args"]) : nlohmann::json::object();
  CallContext ctx{state->label, origin};
  state->router->route(ctx, message["cmd"].get<std::string>(), std::move(body), std::move(respond));
  return TRUE;
}

// Who to tell when the page of a window goes.
struct PageWatch {
  std::string label;
  Router* router = nullptr;
};

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // A new document replaces the page (a reload or a navigation): the old one
  // will take nothing more of what it asked for.
  if (event != WEBKIT_LOAD_STARTED) return;
  auto* watch = static_cast<PageWatch*>(data);
  watch->router->page_gone(watch->label);
}

void on_page_ended(GtkWidget*, gpointer data) {
  auto* watch = static_cast<PageWatch*>(data);
  watch->router->page_gone(watch->label);
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  auto* watch = static_cast<PageWatch*>(data);
  watch->router->page_gone(watch->label);
}

void watch_page(WebKitWebView* view, const std::string& label, Router& router) {
  auto release = [](gpointer data, GClosure*) {
    std::unique_ptr<PageWatch> owned(static_cast<PageWatch*>(data));
  };
  auto connect = [&](const char* signal, GCallback callback) {
    auto watch = std::make_unique<PageWatch>(PageWatch{label, &router});
    g_signal_connect_data(view, signal, callback, watch.release(), release, G_CONNECT_DEFAULT);
  };
  connect("load-changed", G_CALLBACK(on_load_changed));
  connect("web-process-terminated", G_CALLBACK(on_web_process_terminated));
  connect("destroy", G_CALLBACK(on_page_ended));
}

}  // namespace

void attach_ipc_bridge(WebKitUserContentManager* manager, WebKitWebView* view, std::string label,
                       Router& router) {
  // One state per web view, kept as long as the content manager.
  watch_page(view, label, router);
  auto state = std::make_unique<BridgeState>(BridgeState{std::move(label), view, &router});
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&state->view));
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "mivo",
                                                                         kBridgeWorld);
  add_top_frame_script(manager, kBridgeScript, kBridgeWorld);
  add_top_frame_script(manager, kPageScript, nullptr);
  g_signal_connect_data(
      manager, "script-message-with-reply-received::mivo", G_CALLBACK(on_message), state.get(),
      [](gpointer data, GClosure*) {
        std::unique_ptr<BridgeState> owned(static_cast<BridgeState*>(data));
        if (owned->view != nullptr) {
          g_object_remove_weak_pointer(G_OBJECT(owned->view),
                                       reinterpret_cast<gpointer*>(&owned->view));
        }
      },
      G_CONNECT_DEFAULT);
  state.release();  // owned by the signal closure from here on
}

}  // namespace mivodesk_lib
