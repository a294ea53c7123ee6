#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace mivodesk_lib {

// The windows of the application by label. Entries are borrowed: a window that
// is destroyed (the pet window after a close request) drops out by itself.
// Main thread only.
class WindowRegistry {
 public:
  WindowRegistry() = default;
  WindowRegistry(const WindowRegistry&) = delete;
  WindowRegistry& operator=(const WindowRegistry&) = delete;
  ~WindowRegistry();

  void add(std::string label, GtkWindow* window, WebKitWebView* view);
  GtkWindow* window(std::string_view label) const;
  WebKitWebView* web_view(std::string_view label) const;
  std::vector<std::string> labels() const;

 private:
  struct Entry {
    std::string label;
    GtkWindow* window = nullptr;  // cleared by a weak pointer when destroyed
    WebKitWebView* view = nullptr;
  };
  // Heap entries keep their addresses, which the weak pointers write to.
  std::vector<std::unique_ptr<Entry>> entries_;
};

WindowRegistry& window_registry();

}  // namespace mivodesk_lib
