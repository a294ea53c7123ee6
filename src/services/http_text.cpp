/*
 * Converts between byte strings and the UTF-8 text that carries them to the pages, and between
 * bytes and base64. bytes_to_text maps each byte to the character of the same number, and
 * text_to_bytes undoes only that mapping. url_for_page escapes the high bytes of a URL that is not
 * valid UTF-8. The base64 pair wraps GLib's step encoder and decoder, each writing into a result
 * sized once.
 */
#include "services/http_text.h"

#include <glib.h>

#include "core/owned.h"

namespace mivodesk_lib::http {
namespace {

bool is_base64_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

}  // namespace

std::string bytes_to_text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      // A byte from 0x80 up becomes two UTF-8 bytes, so the output can be twice the input; for
      // example 0xE9 gives 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::optional<std::string> text_to_bytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size() &&
               (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
      // Only leads 0xC2 and 0xC3 followed by a continuation byte are accepted, since they alone
      // carry U+0080 to U+00FF; C3 A9 gives (3<<6)|0x29 = 0xE9. Longer sequences, stray
      // continuations and a lead at the end fall to nullopt.
      out.push_back(static_cast<char>(((c & 0x03) << 6) | (text[i + 1] & 0x3F)));
      ++i;
    } else {
      return std::nullopt;
    }
  }
  return out;
}

std::string url_for_page(std::string_view url) {
  // Valid text is returned untouched, existing escapes included; once anything is invalid, every
  // high byte is escaped, even those of valid characters, so 0xE9 becomes "%E9".
  if (g_utf8_validate(url.data(), static_cast<gssize>(url.size()), nullptr)) {
    return std::string(url);
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : url) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

// Bodies can be large, so both directions write straight into the result,
// sized once, with no copy on the way.
std::string base64_encode(std::string_view bytes) {
  // Four characters per three bytes, one more group for a partial tail, and slack for the close; 5
  // bytes reserve (1+1)*4+4 = 12 and end as 8.
  std::string text((bytes.size() / 3 + 1) * 4 + 4, '\0');
  gint state = 0;
  gint save = 0;
  const auto* in = reinterpret_cast<const guchar*>(bytes.data());
  gsize length = g_base64_encode_step(in, bytes.size(), FALSE, text.data(), &state, &save);
  length += g_base64_encode_close(FALSE, text.data() + length, &state, &save);
  text.resize(length);
  return text;
}

std::optional<std::string> base64_decode(std::string_view text) {
  // GLib's decoder skips characters it does not know, so check the form first.
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t data_end = text.size();
  while (data_end > 0 && text.size() - data_end < 2 && text[data_end - 1] == '=') --data_end;
  for (std::size_t i = 0; i < data_end; ++i) {
    if (!is_base64_char(text[i])) return std::nullopt;
  }
  // At most three bytes per four characters, with slack; the result is cut to the length the
  // decoder reports.
  std::string bytes(text.size() / 4 * 3 + 3, '\0');
  gint state = 0;
  guint save = 0;
  gsize length = g_base64_decode_step(text.data(), text.size(),
                                      reinterpret_cast<guchar*>(bytes.data()), &state, &save);
  bytes.resize(length);
  return bytes;
}

}  // namespace mivodesk_lib::http
