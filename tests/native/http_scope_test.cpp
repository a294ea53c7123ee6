#include "services/http_scope.h"

#include <string>

#include <gtest/gtest.h>

#include "config/build_settings.h"
#include "services/opener_scope.h"

namespace mivodesk_lib::http {
namespace {

// The scope of a build whose cloud service is https://mivo.im.
HttpScope cloud_scope() {
  return HttpScope({{"https", "mivo.im", 443}, {"http", "127.0.0.1", 18789}});
}

TEST(HttpScope, ReadsEntriesFromOrigins) {
  EXPECT_EQ(scope_entry_for_origin("https://mivo.im"), (ScopeEntry{"https", "mivo.im", 443}));
  EXPECT_EQ(scope_entry_for_origin("https://127.0.0.1:18443"),
            (ScopeEntry{"https", "127.0.0.1", 18443}));
  EXPECT_EQ(scope_entry_for_origin("https://Mivo.IM/"), (ScopeEntry{"https", "mivo.im", 443}));
  EXPECT_EQ(scope_entry_for_origin("not a url"), std::nullopt);
  // The configured scope holds the cloud service (the configure step refuses an
  // origin that would not parse) and the local service.
  const HttpScope configured = HttpScope::configured();
  const auto& entries = configured.entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries.front(), scope_entry_for_origin(build_settings::kCloudOrigin));
  EXPECT_EQ(entries.back(), (ScopeEntry{"http", "127.0.0.1", 18789}));
}

TEST(HttpScope, AdmitsOnlyTheTwoOriginsAsCurlSeesThem) {
  struct Case {
    const char* url;
    bool admitted;
  };
  const Case cases[] = {
      {"https://mivo.im/mcp", true},
      {"https://mivo.im", true},
      {"https://mivo.im:443/adopt?x=1#top", true},
      {"https://mivo.im:0443/mcp", true},  // curl reads the port as 443
      {"http://127.0.0.1:18789/mcp", true},
      {"http://127.0.0.1:18789/any/path?q=1#frag", true},
      // Other ports and schemes.
      {"https://mivo.im:8443/mcp", false},
      {"http://mivo.im/mcp", false},
      {"http://127.0.0.1:18790/mcp", false},
      {"http://127.0.0.1/mcp", false},
      {"https://127.0.0.1:18789/mcp", false},
      {"ftp://mivo.im/", false},
      {"file:///etc/passwd", false},
      {"ws://127.0.0.1:18789/", false},
      // Host names compare as written; DNS ignores case, so curl connects to
      // the same host whatever the case.
      {"https://MIVO.IM/mcp", true},
      {"HTTPS://mivo.im/mcp", true},
      {"https://mivo.im./mcp", false},
      {"http://127.0.0.1.:18789/mcp", false},
      {"https://www.mivo.im/mcp", false},
      {"https://mivo.im.evil.example/mcp", false},
      {"https://evilmivo.im/mcp", false},
      // Userinfo is refused outright: where "@" and "\" split the authority
      // depends on the parser.
      {"https://evil.example@mivo.im/mcp", false},
      {"https://mivo.im@evil.example/mcp", false},
      {"https://mivo.im:443@evil.example/mcp", false},
      {"https://mivo.im\\@evil.example/mcp", false},
      {"https://evil.example\\@mivo.im/mcp", false},
      {"http://127.0.0.1:18789\\@evil.example/", false},
      {"https://mivo.im%2F@evil.example/", false},
      {"https://mivo.im\\\\x/", false},
      // Percent-escapes in the host are decoded by curl, and it connects to
      // the decoded name.
      {"https://mivo%2eim/mcp", true},
      {"https://mi%76o.im/mcp", true},
      {"https://mivo.im%00.evil/", false},
      {"http://127.0.0.1%3A18789/", false},
      // Non-ASCII look-alikes stay distinct names.
      {"https://\xef\xbd\x8d\xef\xbd\x89\xef\xbd\x96\xef\xbd\x8f.im/", false},
      // IPv6 and the other spellings of IPv4 loopback: curl writes the IPv4
      // forms as the dotted quad it connects to.
      {"http://[::1]:18789/mcp", false},
      {"http://[::ffff:127.0.0.1]:18789/mcp", false},
      {"http://2130706433:18789/mcp", true},
      {"http://0x7f000001:18789/mcp", true},
      {"http://0177.0.0.1:18789/mcp", true},
      {"http://127.1:18789/mcp", true},
      {"http://localhost:18789/mcp", false},
      {"http://LOCALHOST:18789/mcp", false},
      // What is not a URL, and what follows the host.
      {"", false},
      {"mivo.im/mcp", false},
      {"//mivo.im/mcp", false},
      {" https://mivo.im/", false},
      {"https://mivo.im /", false},
      {"http://127.0.0.1:+18789/", false},
      {"http://127.0.0.1:18789:80/", false},
      {"https://mivo.im#@evil.example/", true},
      {"https://mivo.im?@evil.example/", true},
      {"https:/mivo.im/mcp", true},  // both curl and the web read host mivo.im
  };
  const HttpScope scope = cloud_scope();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto admission = admit_url(scope, c.url);
    if (c.admitted) {
      ASSERT_TRUE(admission.ok());
      EXPECT_NE(*admission, nullptr);
    } else {
      ASSERT_FALSE(admission.ok());
      EXPECT_EQ(admission.error(),
                "url not allowed on the configured scope: " + std::string(c.url));
    }
  }
}

TEST(HttpScope, RefusesUrlsWithAnEmbeddedNul) {
  EXPECT_FALSE(admit_url(cloud_scope(), std::string("https://mivo.im/\0x", 18)).ok());
}

TEST(OpenerScope, AdmitsTheFourPrefixesAsWritten) {
  struct Case {
    const char* url;
    bool admitted;
  };
  const Case cases[] = {
      {"https://mivo.im/adopt", true},
      {"http://example.com", true},
      {"mailto:someone@example.com", true},
      {"tel:+8610000000", true},
      {"https://", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com", false},
      {"HTTPS://mivo.im", false},
      {" https://mivo.im", false},
      {"https:/mivo.im", false},
      {"mivo://app/panel", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(opener::scope_admits(c.url), c.admitted);
  }
  EXPECT_EQ(opener::scope_refusal("file:///x"), "Not allowed to open url file:///x");
}

}  // namespace
}  // namespace mivodesk_lib::http
