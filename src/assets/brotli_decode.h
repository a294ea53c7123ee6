#pragma once

#include <optional>
#include <span>
#include <string>

namespace mivodesk_lib {

// Decompresses one complete Brotli stream with the streaming decoder, feeding
// it 4 KB of input at a time and draining 4 KB of output at a time. Returns
// nullopt when the bytes are not a valid stream, when the stream is cut short,
// or when bytes follow its end.
std::optional<std::string> brotli_decompress(std::span<const unsigned char> compressed);

}  // namespace mivodesk_lib
