#include "services/page_origin.h"

#include <memory>

#include <glib.h>

#include "config/app_config.h"

namespace mivodesk_lib {

std::string page_origin(std::string_view uri) {
  const std::string text(uri);
  std::unique_ptr<GUri, decltype(&g_uri_unref)> parsed(
      g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr), &g_uri_unref);
  if (!parsed || g_uri_get_host(parsed.get()) == nullptr || *g_uri_get_host(parsed.get()) == '\0') {
    return "null";
  }
  std::string origin = g_uri_get_scheme(parsed.get());
  origin += "://";
  origin += g_uri_get_host(parsed.get());
  if (g_uri_get_port(parsed.get()) != -1)
    origin += ":" + std::to_string(g_uri_get_port(parsed.get()));
  char* lower = g_ascii_strdown(origin.c_str(), -1);
  origin = lower;
  g_free(lower);
  return origin;
}

bool may_load_in_app(std::string_view uri) {
  return uri == "about:blank" || uri == "about:srcdoc" || page_origin(uri) == kAppOrigin;
}

}  // namespace mivodesk_lib
