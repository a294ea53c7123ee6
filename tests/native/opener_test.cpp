/*
 * Tests the opener service with a stub desktop opener that records each URL it is handed and fails
 * those starting with "tel:". Each case compares the answer's error, or an empty string on
 * success, with the expected text. A URL outside the scope must be refused before it reaches the
 * stub, so the recorded list must equal the cases whose error is not a refusal.
 */
#include "services/opener_service.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "service_call.h"

namespace mivodesk_lib {
namespace {

using nlohmann::json;
using testing::call;

TEST(OpenerService, OpensOnlyUrlsInsideItsScope) {
  std::vector<std::string> opened;
  auto service = make_opener_service([&](const std::string& url) -> Result<void> {
    opened.push_back(url);
    if (url.starts_with("tel:")) return Failure{"no application handles tel"};
    return {};
  });
  struct Case {
    const char* url;
    // The error text expected from the call.
    std::string error;  // empty: opened
  };
  const Case cases[] = {
      {"https://mivo.im/adopt", ""},
      {"mailto:someone@example.com", ""},
      {"tel:+8610000000", "no application handles tel"},
      {"file:///etc/passwd", "Not allowed to open url file:///etc/passwd"},
      {"javascript:alert(1)", "Not allowed to open url javascript:alert(1)"},
      {"mivo://app/panel", "Not allowed to open url mivo://app/panel"},
  };
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    Answer a = call(*service, "opener:open_url", {{"url", c.url}});
    EXPECT_EQ(a.ok() ? "" : a.error(), c.error);
    // A tel: URL is in scope and reaches the stub, failing only there, so it stays in the expected
    // list; only refusals are left out.
    if (!c.error.starts_with("Not allowed")) expected.push_back(c.url);
  }
  EXPECT_EQ(opened, expected);  // nothing outside the scope reached the desktop

  // An empty object lacks the required url key, which the service reports with the argument and
  // command names.
  EXPECT_EQ(call(*service, "opener:open_url", json::object()).error(),
            "invalid args `url` for command `opener:open_url`: command opener:open_url missing "
            "required key url");
  EXPECT_EQ(call(*service, "opener:reveal_item_in_dir", {{"path", "notes.txt"}}).error(),
            "opener:reveal_item_in_dir is not supported");
}

}  // namespace
}  // namespace mivodesk_lib
