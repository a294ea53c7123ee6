/*
 * Keeps labelled pairs of a window and its web view in heap entries whose pointer fields GObject
 * weak pointers clear when those objects are destroyed. The lookups and labels() then treat a
 * cleared window as gone, and window_registry() hands out the one process-wide instance.
 */
#include "shell/window_registry.h"

#include <algorithm>

namespace mivodesk_lib {

WindowRegistry::~WindowRegistry() {
  for (auto& e : entries_) {
    if (e->window != nullptr) {
      // The weak pointers still set are removed, so a window or view destroyed after the registry
      // cannot write into a freed entry.
      g_object_remove_weak_pointer(G_OBJECT(e->window), reinterpret_cast<gpointer*>(&e->window));
    }
    if (e->view != nullptr) {
      g_object_remove_weak_pointer(G_OBJECT(e->view), reinterpret_cast<gpointer*>(&e->view));
    }
  }
}

void WindowRegistry::add(std::string label, GtkWindow* window, WebKitWebView* view) {
  auto entry = std::make_unique<Entry>(Entry{std::move(label), window, view});
  g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&entry->window));
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&entry->view));
  entries_.push_back(std::move(entry));
}

GtkWindow* WindowRegistry::window(std::string_view label) const {
  for (const auto& e : entries_) {
    // With duplicate labels, the first entry added wins.
    if (e->label == label) return e->window;
  }
  return nullptr;
}

WebKitWebView* WindowRegistry::web_view(std::string_view label) const {
  for (const auto& e : entries_) {
    // A view that outlives its window is reported as gone too.
    if (e->label == label) return e->window != nullptr ? e->view : nullptr;
  }
  return nullptr;
}

std::vector<std::string> WindowRegistry::labels() const {
  std::vector<std::string> out;
  for (const auto& e : entries_) {
    if (e->window != nullptr) out.push_back(e->label);
  }
  return out;
}

WindowRegistry& window_registry() {
  static WindowRegistry registry;
  return registry;
}

}  // namespace mivodesk_lib
