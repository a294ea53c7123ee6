/*
 * Maps a table key to a content type by the extension of its last path segment. The extension is
 * lowercased and looked up linearly in a fixed table, with application/octet-stream as the
 * fallback.
 */
#include "assets/content_type.h"

#include <string>

namespace mivodesk_lib {
namespace {

struct Known {
  std::string_view extension;
  std::string_view type;
};

constexpr Known kKnown[] = {
    {"html", "text/html"},      {"htm", "text/html"},     {"js", "text/javascript"},
    {"mjs", "text/javascript"}, {"css", "text/css"},      {"json", "application/json"},
    {"png", "image/png"},       {"svg", "image/svg+xml"}, {"ico", "image/x-icon"},
    {"webp", "image/webp"},     {"jpg", "image/jpeg"},    {"jpeg", "image/jpeg"},
    {"woff2", "font/woff2"},    {"txt", "text/plain"},
};

}  // namespace

std::string_view content_type_for(std::string_view key) {
  const std::size_t slash = key.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? key : key.substr(slash + 1);
  // A dot found only in an earlier directory segment does not count; e.g. "/a.b/readme" has no
  // extension and falls back.
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    // "/Logo.PNG" yields "png" and so image/png; a trailing dot yields an empty extension, which
    // matches nothing.
    std::string extension(name.substr(dot + 1));
    for (char& c : extension) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    for (const Known& known : kKnown) {
      if (known.extension == extension) return known.type;
    }
  }
  return "application/octet-stream";
}

}  // namespace mivodesk_lib
