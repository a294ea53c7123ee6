#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "raw_http_server.h"
#include "service_call.h"
#include "services/http_request.h"
#include "services/http_service.h"
#include "services/http_text.h"

namespace mivodesk_lib {
namespace {

using nlohmann::json;
using testing::call;
using testing::RawHttpServer;

http::HttpScope scope() { return http::HttpScope({{"http", "127.0.0.1", 18789}}); }

json with(json request) {
  request["url"] = "http://127.0.0.1:18789/mcp";
  return request;
}

TEST(HttpFetchRules, DropsTheHeadersAPageMayNotSet) {
  const char* forbidden[] = {"Accept-Charset",
                             "accept-encoding",
                             "Access-Control-Request-Headers",
                             "Access-Control-Request-Method",
                             "Connection",
                             "Content-Length",
                             "Cookie",
                             "Cookie2",
                             "Date",
                             "DNT",
                             "Expect",
                             "HOST",
                             "Keep-Alive",
                             "Origin",
                             "Referer",
                             "Set-Cookie",
                             "TE",
                             "Trailer",
                             "Transfer-Encoding",
                             "Upgrade",
                             "Via",
                             "Proxy-Authorization",
                             "proxy-anything",
                             "Sec-Fetch-Site",
                             "sec-x"};
  json headers = json::array();
  for (const char* name : forbidden) headers.push_back({name, "1"});
  const std::pair<const char*, const char*> kept[] = {
      {"content-type", "application/json"}, {"mcp-session-id", "s-1"},
      {"authorization", "Bearer t"},        {"x-proxy", "1"},
      {"x-http-method-override", "PATCH"},  {"accept", "text/event-stream"}};
  for (const auto& [name, value] : kept) headers.push_back({name, value});
  for (const char* name : {"X-HTTP-Method", "X-HTTP-Method-Override", "x-method-override"}) {
    headers.push_back({name, "GET, trace"});
  }

  auto parsed = http::parse_fetch_args(scope(), with({{"method", "POST"}, {"headers", headers}}));
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  http::HeaderList expected;
  for (const auto& [name, value] : kept) expected.emplace_back(name, value);
  EXPECT_EQ(parsed->headers, expected);
}

TEST(HttpFetchRules, ComparesMethodsIgnoringCase) {
  struct Case {
    const char* given;
    const char* sent;  // nullptr: refused
    std::string error;
  };
  const std::string forbidden = "invalid args `method` for command `http:fetch`: forbidden method ";
  const Case cases[] = {
      {"get", "GET", ""},
      {"Post", "POST", ""},
      {"delete", "DELETE", ""},
      {"options", "OPTIONS", ""},
      {"put", "PUT", ""},
      {"head", "HEAD", ""},
      {"patch", "patch", ""},
      {"PATCH", "PATCH", ""},
      {"x-custom", "x-custom", ""},
      {"TRACE", nullptr, forbidden + "TRACE"},
      {"trace", nullptr, forbidden + "trace"},
      {"Connect", nullptr, forbidden + "Connect"},
      {"track", nullptr, forbidden + "track"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    auto parsed = http::parse_fetch_args(scope(), with({{"method", c.given}}));
    if (c.sent == nullptr) {
      ASSERT_FALSE(parsed.ok());
      EXPECT_EQ(parsed.error(), c.error);
    } else {
      ASSERT_TRUE(parsed.ok()) << parsed.error();
      EXPECT_EQ(parsed->method, c.sent);
    }
  }
  for (const char* method : {"get", "GET", "Head", "hEaD"}) {
    SCOPED_TRACE(method);
    auto parsed = http::parse_fetch_args(scope(), with({{"method", method}, {"body", "x"}}));
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error(), "request with GET/HEAD method cannot have body");
  }
}

// What reaches the server: its own host name, the upper-cased method, none
// of the page's forbidden headers.
TEST(HttpFetchRules, SendsWhatTheRulesLeave) {
  setenv("no_proxy", "127.0.0.1,localhost", 1);
  RawHttpServer server(RawHttpServer::Mode::kEchoHead);
  auto http = make_http_service({http::HttpScope({{"http", "127.0.0.1", server.port()}}), ""});
  Answer rid = call(*http, "http:fetch",
                    {{"url", server.url("/mcp")},
                     {"method", "post"},
                     {"headers", json::array({json::array({"Host", "evil.example"}),
                                              json::array({"Origin", "https://evil.example"}),
                                              json::array({"x-kept", "yes"})})},
                     {"body", "{}"}});
  ASSERT_TRUE(rid.ok()) << rid.error();
  ASSERT_TRUE(call(*http, "http:fetch_send", {{"rid", rid.value()}}).ok());
  Answer body = call(*http, "http:fetch_read_body", {{"rid", rid.value()}});
  ASSERT_TRUE(body.ok()) << body.error();
  const std::string head = http::base64_decode(body.value().get<std::string>()).value_or("");
  EXPECT_TRUE(head.starts_with("POST /mcp HTTP/1.1\r\n")) << head;
  EXPECT_NE(head.find("\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n"),
            std::string::npos)
      << head;
  EXPECT_EQ(head.find("evil.example"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nx-kept: yes\r\n"), std::string::npos) << head;
}

}  // namespace
}  // namespace mivodesk_lib
