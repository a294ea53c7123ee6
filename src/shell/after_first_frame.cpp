#include "shell/after_first_frame.h"

#include <memory>

namespace mivodesk_lib {
namespace {

// Shared by the signal handlers and the deadline; freed when the last of them
// lets go of it.
struct Waiter {
  std::function<void()> then;
  WebKitWebView* view = nullptr;  // cleared by a weak pointer when destroyed
  gulong load_handler = 0;
  gulong draw_handler = 0;
  guint deadline_source = 0;
  bool done = false;
};

void disconnect(Waiter& waiter) {
  if (waiter.view != nullptr) {
    if (waiter.load_handler != 0) g_signal_handler_disconnect(waiter.view, waiter.load_handler);
    if (waiter.draw_handler != 0) g_signal_handler_disconnect(waiter.view, waiter.draw_handler);
    g_object_remove_weak_pointer(G_OBJECT(waiter.view), reinterpret_cast<gpointer*>(&waiter.view));
    waiter.view = nullptr;
  }
  waiter.load_handler = 0;
  waiter.draw_handler = 0;
}

// Runs the work once, from an idle turn of the loop so that the frame being
// drawn is finished first, and drops every hook.
void finish(Waiter* waiter) {
  if (waiter->done) return;
  waiter->done = true;
  disconnect(*waiter);
  if (waiter->deadline_source != 0) {
    g_source_remove(waiter->deadline_source);
    waiter->deadline_source = 0;
  }
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        std::unique_ptr<Waiter> owned(static_cast<Waiter*>(data));
        owned->then();
        return G_SOURCE_REMOVE;
      },
      waiter, nullptr);
}

gboolean on_draw(GtkWidget*, cairo_t*, gpointer data) {
  finish(static_cast<Waiter*>(data));
  return FALSE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* waiter = static_cast<Waiter*>(data);
  if (event != WEBKIT_LOAD_FINISHED || waiter->draw_handler != 0) return;
  // The next frame the view shows is the loaded page's.
  waiter->draw_handler = g_signal_connect_after(view, "draw", G_CALLBACK(on_draw), waiter);
}

}  // namespace

void after_first_frame(WebKitWebView* view, std::chrono::milliseconds deadline,
                       std::function<void()> then) {
  // Owned by whichever of the hooks finishes it, through the idle turn that
  // runs the work.
  Waiter* waiter = std::make_unique<Waiter>(Waiter{std::move(then), view}).release();
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&waiter->view));
  waiter->load_handler =
      g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), waiter);
  waiter->deadline_source = g_timeout_add(
      static_cast<guint>(deadline.count()),
      [](gpointer data) -> gboolean {
        auto* waiter = static_cast<Waiter*>(data);
        waiter->deadline_source = 0;
        finish(waiter);
        return G_SOURCE_REMOVE;
      },
      waiter);
}

}  // namespace mivodesk_lib
