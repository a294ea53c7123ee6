/*
 * Derives a page's origin with GLib's URI parser and lets a frame load only the two empty
 * documents or addresses whose origin equals kAppOrigin.
 */
#include "services/page_origin.h"

#include "config/app_config.h"
#include "core/owned.h"

namespace mivodesk_lib {

std::string page_origin(std::string_view uri) {
  const std::string text(uri);
  GUriPtr parsed(g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr));
  if (!parsed || g_uri_get_host(parsed.get()) == nullptr || *g_uri_get_host(parsed.get()) == '\0') {
    return "null";
  }
  std::string origin = g_uri_get_scheme(parsed.get());
  origin += "://";
  origin += g_uri_get_host(parsed.get());
  if (g_uri_get_port(parsed.get()) != -1)
    origin += ":" + std::to_string(g_uri_get_port(parsed.get()));
  GCharPtr lower(g_ascii_strdown(origin.c_str(), -1));
  return lower.get();
}

bool may_load_in_app(std::string_view uri) {
  return uri == "about:blank" || uri == "about:srcdoc" || page_origin(uri) == kAppOrigin;
}

}  // namespace mivodesk_lib
