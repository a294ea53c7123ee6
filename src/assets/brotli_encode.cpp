/*
 * Compresses in one call into a buffer sized by the encoder's worst-case bound, then trims the
 * buffer to the bytes actually written.
 */
#include "assets/brotli_encode.h"

#include <brotli/encode.h>

#include <cstdint>

namespace mivodesk_lib {

std::optional<std::vector<unsigned char>> brotli_compress(std::string_view raw, int quality,
                                                          int window_bits) {
  std::size_t size = BrotliEncoderMaxCompressedSize(raw.size());
  if (size == 0) return std::nullopt;  // too large to bound
  std::vector<unsigned char> out(size);
  if (!BrotliEncoderCompress(quality, window_bits, BROTLI_MODE_GENERIC, raw.size(),
                             reinterpret_cast<const std::uint8_t*>(raw.data()), &size,
                             out.data())) {
    return std::nullopt;
  }
  // BrotliEncoderCompress stores the written length back into size.
  out.resize(size);
  return out;
}

}  // namespace mivodesk_lib
