#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/http_exchange.h"
#include "services/http_request.h"
#include "services/http_text.h"

// Every allocation of this test program goes through these, so the tests
// below can see how many bytes are live at most while a body passes through.
namespace {

std::atomic<std::size_t> live_bytes{0};
std::atomic<std::size_t> peak_bytes{0};

void* counted_alloc(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  const std::size_t now = live_bytes += malloc_usable_size(p);
  std::size_t peak = peak_bytes.load();
  while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
  }
  return p;
}

void counted_free(void* p) noexcept {
  if (p == nullptr) return;
  live_bytes -= malloc_usable_size(p);
  std::free(p);
}

}  // namespace

void* operator new(std::size_t size) { return counted_alloc(size); }
void* operator new[](std::size_t size) { return counted_alloc(size); }
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_free(p); }

namespace mivodesk_lib {
namespace {

using nlohmann::json;

constexpr std::size_t kMiB = 1024 * 1024;
constexpr std::size_t kBody = 8 * kMiB;

// Bytes allocated beyond those live when it was made, at most, since then.
class PeakGrowth {
 public:
  PeakGrowth() : base_(live_bytes.load()) { peak_bytes = base_; }
  std::size_t peak() const { return peak_bytes.load() - base_; }
  long now() const { return static_cast<long>(live_bytes.load()) - static_cast<long>(base_); }

 private:
  std::size_t base_;
};

std::string body_bytes() {
  std::string bytes(kBody, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  return bytes;
}

// A page's body arrives as base64 text; the request holds its bytes, and
// nothing else is made of it on the way.
TEST(HttpBodyCopies, AnUploadIsDecodedOnce) {
  const json args = {{"url", "http://127.0.0.1:18789/mcp"},
                     {"method", "POST"},
                     {"bodyBase64", http::base64_encode(body_bytes())}};
  const http::HttpScope scope({{"http", "127.0.0.1", 18789}});
  PeakGrowth growth;
  auto parsed = http::parse_fetch_args(scope, args);
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(parsed->body->size(), kBody);
  EXPECT_LT(growth.peak(), kBody + kMiB);
}

// A response body reaches the page piece by piece: the exchange holds at
// most a window of bytes that the page has not taken, refuses more (the
// transfer pauses), and lets go of a piece as soon as the page has taken it.
// However much passes through, the memory held stays that of one window.
TEST(HttpBodyCopies, ABodyIsHeldUpToAWindowAndReleasedWhenTaken) {
  constexpr std::size_t kRead = 16 * 1024;  // what one network read hands over
  const std::string chunk(kRead, 'x');
  http::Exchange exchange;
  exchange.deliver_head({200, "OK", "http://127.0.0.1:18789/mcp", {}});
  std::optional<Answer> taken;
  auto take = [&taken](Answer a) { taken = std::move(a); };

  PeakGrowth growth;
  std::size_t held = 0;
  while (exchange.offer_body(chunk)) held += kRead;
  EXPECT_GE(held, http::kBodyWindow);
  EXPECT_LT(held, http::kBodyWindow + kRead * 2);
  EXPECT_FALSE(exchange.wants_body());

  exchange.await_body(take);
  ASSERT_TRUE(taken && taken->ok());
  EXPECT_EQ(taken->value().get_ref<const std::string&>().size(), (held + 2) / 3 * 4);
  EXPECT_TRUE(exchange.wants_body());
  taken.reset();
  EXPECT_LT(growth.now(), static_cast<long>(kMiB) / 4);

  // 16 MiB streamed through a page that reads whenever the window is full.
  std::size_t passed = 0;
  for (std::size_t sent = 0; sent < 16 * kMiB;) {
    if (exchange.offer_body(chunk)) {
      sent += kRead;
      continue;
    }
    exchange.await_body(take);
    ASSERT_TRUE(taken && taken->ok());
    passed += http::base64_decode(taken->value().get_ref<const std::string&>())->size();
    taken.reset();
  }
  EXPECT_GT(passed, 12 * kMiB);
  EXPECT_LT(growth.peak(), 4 * kMiB);
}

// A page that is already waiting gets the bytes as they come, and the end.
TEST(HttpBodyCopies, AWaitingPageGetsEachPieceAndTheEnd) {
  http::Exchange exchange;
  std::vector<std::string> pieces;
  auto take = [&pieces](Answer a) {
    pieces.push_back(a.ok() ? a.value().get<std::string>() : "!");
  };
  exchange.await_body(take);  // before the head has come
  exchange.deliver_head({200, "OK", "http://127.0.0.1:18789/mcp", {}});
  EXPECT_TRUE(exchange.offer_body("foo"));
  exchange.await_body(take);
  EXPECT_TRUE(exchange.offer_body("ba"));
  EXPECT_TRUE(exchange.offer_body("r"));  // held: nobody waits
  exchange.await_body(take);
  exchange.await_body(take);
  EXPECT_FALSE(exchange.finished());
  exchange.end_body();
  EXPECT_EQ(pieces, (std::vector<std::string>{http::base64_encode("foo"), http::base64_encode("ba"),
                                              http::base64_encode("r"), ""}));
  EXPECT_TRUE(exchange.finished());
}

TEST(HttpBodyCopies, Base64RoundTrips) {
  for (const std::string& bytes : {std::string(), std::string("f"), std::string("fo"),
                                   std::string("foo"), std::string("\0\xff\x10", 3)}) {
    EXPECT_EQ(http::base64_decode(http::base64_encode(bytes)), bytes);
  }
  EXPECT_EQ(http::base64_encode("foobar"), "Zm9vYmFy");
  EXPECT_EQ(http::base64_encode("fooba"), "Zm9vYmE=");
  EXPECT_EQ(http::base64_decode("Zm9vYg=="), "foob");
  EXPECT_EQ(http::base64_decode("Zm9vYg="), std::nullopt);
  EXPECT_EQ(http::base64_decode("Zm9v!g=="), std::nullopt);
}

}  // namespace
}  // namespace mivodesk_lib
