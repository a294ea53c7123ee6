/*
 * Decompresses a whole Brotli buffer by feeding the streaming decoder slices of at most 4096
 * bytes. Its output is drained through a 4096-byte stack buffer into a growing string. Each of
 * these gives nullopt: a failed decoder creation, a stream error, a truncated stream or bytes
 * after the stream's end.
 */
#include "assets/brotli_decode.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace mivodesk_lib {
namespace {

constexpr std::size_t kBufferSize = 4096;

// Lets unique_ptr destroy the decoder on every return path.
struct DecoderFree {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};
using Decoder = std::unique_ptr<BrotliDecoderState, DecoderFree>;

}  // namespace

std::optional<std::string> brotli_decompress(std::span<const unsigned char> compressed) {
  Decoder decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  std::string out;
  uint8_t buffer[kBufferSize];
  std::size_t offset = 0;
  std::size_t available_in = 0;
  const uint8_t* next_in = nullptr;
  for (;;) {
    // A new slice is taken only once the decoder has consumed the previous one; e.g. 10000 input
    // bytes are fed as 4096, 4096 and 1808.
    if (available_in == 0 && offset < compressed.size()) {
      next_in = compressed.data() + offset;
      available_in = std::min(kBufferSize, compressed.size() - offset);
      offset += available_in;
    }
    std::size_t available_out = kBufferSize;
    uint8_t* next_out = buffer;
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // The output of this round is appended before the result is examined, which NEEDS_MORE_OUTPUT
    // relies on to drain a full buffer and loop.
    out.append(reinterpret_cast<const char*>(buffer), kBufferSize - available_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Anything after the end of the stream means the entry is not what the
        // generator wrote, so it is not trusted either.
        if (available_in != 0 || offset != compressed.size()) return std::nullopt;
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        if (offset == compressed.size()) return std::nullopt;  // truncated
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        break;
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

}  // namespace mivodesk_lib
