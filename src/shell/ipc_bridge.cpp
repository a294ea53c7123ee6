#include "shell/ipc_bridge.h"

#include <atomic>
#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

#include "config/app_config.h"
#include "core/owned.h"
#include "routing/router.h"
#include "runtime/main_thread.h"
#include "services/page_origin.h"

namespace mivodesk_lib {
namespace {

struct BridgeState {
  std::string label;
  WebKitWebView* view = nullptr;  // weak: cleared when the view goes
  Router* router = nullptr;
};

using ReplyPtr = Owned<WebKitScriptMessageReply, webkit_script_message_reply_unref>;

// Holds what is needed to settle one page promise, on the main thread, once.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(retain(context)) {}

  void settle(const Answer& answer) {
    if (settled_.exchange(true)) return;
    nlohmann::json envelope = answer.ok()
                                  ? nlohmann::json{{"ok", true}, {"value", answer.value()}}
                                  : nlohmann::json{{"ok", false}, {"error", answer.error()}};
    const std::string text =
        envelope.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    GObjectPtr<JSCValue> value = adopt(jsc_value_new_from_json(context_.get(), text.c_str()));
    webkit_script_message_reply_return_value(reply_.get(), value.get());
  }

 private:
  ReplyPtr reply_;
  GObjectPtr<JSCContext> context_;
  std::atomic<bool> settled_{false};
};

Responder make_responder(std::shared_ptr<PendingReply> pending) {
  return [pending = std::move(pending)](Answer answer) {
    runtime::run_on_main_thread([pending, answer = std::move(answer)] { pending->settle(answer); });
  };
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer user_data) {
  auto* state = static_cast<BridgeState*>(user_data);
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
  Responder respond = make_responder(pending);

  // Only the app's own pages reach native code. Navigation to other origins is
  // blocked as well, so this also keeps out frames of other pages.
  const char* uri = state->view != nullptr ? webkit_web_view_get_uri(state->view) : nullptr;
  const std::string origin = page_origin(uri != nullptr ? uri : "");
  if (origin != kAppOrigin) {
    respond(Answer::error("IPC call refused: the page is not one of the app's own"));
    return TRUE;
  }

  GCharPtr text(jsc_value_to_json(value, 0));
  nlohmann::json message = nlohmann::json::parse(text ? text.get() : "", nullptr,
                                                 /*allow_exceptions=*/false);
  if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
    respond(Answer::error("IPC call refused: malformed message"));
    return TRUE;
  }
  ArgsBody body = message.contains("args") ? message["args"] : nlohmann::json::object();
  CallContext ctx{state->label, origin};
  state->router->route(ctx, message["cmd"].get<std::string>(), std::move(body), std::move(respond));
  return TRUE;
}

}  // namespace

void attach_ipc_bridge(WebKitUserContentManager* manager, WebKitWebView* view, std::string label,
                       Router& router) {
  // One state per web view, kept as long as the content manager.
  auto state = std::make_unique<BridgeState>(BridgeState{std::move(label), view, &router});
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&state->view));
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "mivo", nullptr);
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
