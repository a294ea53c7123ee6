#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace mivodesk_lib {

// Compresses `raw` into one complete Brotli stream at `quality` (0 to 11) with a
// window of 2^`window_bits` bytes. Returns nullopt when the encoder refuses,
// for instance for an input too large to bound.
std::optional<std::vector<unsigned char>> brotli_compress(std::string_view raw, int quality,
                                                          int window_bits);

}  // namespace mivodesk_lib
