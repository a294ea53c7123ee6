/*
 * Tests page_origin, which reduces an address to its lowercased scheme, host and port, or "null"
 * when there is no such origin, and may_load_in_app, which admits the app's own pages and
 * about:blank or about:srcdoc.
 */
#include "services/page_origin.h"

#include <gtest/gtest.h>

namespace mivodesk_lib {
namespace {

TEST(PageOrigin, OfAddresses) {
  struct Case {
    const char* uri;
    const char* origin;
  };
  for (const Case& c :
       {Case{"mivo://app/", "mivo://app"}, Case{"mivo://app/panel?x#y", "mivo://app"},
        Case{"MIVO://APP/", "mivo://app"}, Case{"mivo://evil/", "mivo://evil"},
        Case{"https://mivo.im:8443/a", "https://mivo.im:8443"}, Case{"about:blank", "null"},
        Case{"data:text/html,hi", "null"}, Case{"", "null"}, Case{"not a url", "null"}}) {
    EXPECT_EQ(page_origin(c.uri), c.origin) << c.uri;
  }
}

TEST(PageOrigin, OnlyTheAppsOwnPagesMayLoad) {
  EXPECT_TRUE(may_load_in_app("mivo://app/panel"));
  EXPECT_TRUE(may_load_in_app("about:blank"));
  EXPECT_TRUE(may_load_in_app("about:srcdoc"));
  // Each address either resembles the app's own (a longer host, a user part, a blob wrapping it)
  // or uses another scheme, and every one must be refused.
  for (const char* uri :
       {"https://mivo.im/", "http://127.0.0.1:18789/", "mivo://app.evil/", "mivo://app@evil/",
        "file:///etc/passwd", "data:text/html,x", "javascript:alert(1)", "blob:mivo://app/1"}) {
    EXPECT_FALSE(may_load_in_app(uri)) << uri;
  }
}

}  // namespace
}  // namespace mivodesk_lib
