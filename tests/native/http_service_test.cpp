#include "services/http_service.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "service_call.h"
#include "services/http_text.h"

extern char** environ;

namespace mivodesk_lib {
namespace {

using nlohmann::json;
using testing::call;
using testing::PendingCall;

// [[name, value], ...] as http:fetch takes it.
json header_list(std::initializer_list<std::pair<const char*, const char*>> pairs) {
  json list = json::array();
  for (const auto& [name, value] : pairs) list.push_back(json::array({name, value}));
  return list;
}

// The test server of data/https_server.mjs, with a throw-away CA made by the
// project's script, running for the whole suite.
class TestServer {
 public:
  bool start() {
    char dir_template[] = "mivo-http-test-XXXXXX";
    std::filesystem::path base = std::filesystem::temp_directory_path();
    std::string dir = (base / dir_template).string();
    if (mkdtemp(dir.data()) == nullptr) return false;
    cert_dir_ = dir;
    const std::string data = MIVO_TEST_DATA_DIR;
    const std::string script = data + "/../../../scripts/make-test-ca.sh";
    if (std::system(("bash '" + script + "' '" + cert_dir_ + "'").c_str()) != 0) return false;

    int to_child[2], from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, to_child[1]);
    posix_spawn_file_actions_addclose(&actions, from_child[0]);
    std::string server = data + "/https_server.mjs";
    char* argv[] = {const_cast<char*>("node"), server.data(), cert_dir_.data(), nullptr};
    int rc = posix_spawnp(&pid_, "node", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(to_child[0]);
    close(from_child[1]);
    stdin_ = to_child[1];
    if (rc != 0) return false;

    std::string line;
    char c;
    while (read(from_child[0], &c, 1) == 1 && c != '\n') line += c;
    close(from_child[0]);
    ports_ = json::parse(line, nullptr, false);
    return ports_.is_object();
  }

  void stop() {
    if (stdin_ >= 0) close(stdin_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (!cert_dir_.empty()) std::filesystem::remove_all(cert_dir_);
  }

  long port(const char* name) const { return ports_.value(name, 0L); }
  std::string ca_file() const { return cert_dir_ + "/ca.pem"; }
  std::string https(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port("https")) + path;
  }
  std::string http(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port("http")) + path;
  }

 private:
  std::string cert_dir_;
  pid_t pid_ = -1;
  int stdin_ = -1;
  json ports_;
};

class HttpServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A proxy of the machine running the tests must not stand between the
    // client and the local test server.
    setenv("no_proxy", "127.0.0.1,localhost", 1);
    server_ = new TestServer;
    started_ = server_->start();
  }
  static void TearDownTestSuite() {
    server_->stop();
    delete server_;
  }

  void SetUp() override {
    ASSERT_TRUE(started_) << "the test server did not start";
    service_ = make_http_service(options(server_->ca_file()));
  }

  static http::HttpClientOptions options(std::string ca_file) {
    return {http::HttpScope({{"https", "127.0.0.1", server_->port("https")},
                             {"https", "127.0.0.1", server_->port("tls12")},
                             {"http", "127.0.0.1", server_->port("http")},
                             {"http", "127.0.0.1", server_->port("control")}}),
            std::move(ca_file)};
  }

  // http:fetch, then http:fetch_send: the head, or the error of either.
  Answer head(const json& request, std::uint32_t* rid_out = nullptr,
              const CallContext& ctx = {"panel", "mivo://app"}) {
    Answer started = call(*service_, "http:fetch", request, ctx);
    if (!started.ok()) return started;
    auto rid = started.value().get<std::uint32_t>();
    if (rid_out != nullptr) *rid_out = rid;
    return call(*service_, "http:fetch_send", {{"rid", rid}}, ctx);
  }

  struct Response {
    Answer head;
    std::string body;
  };
  Response fetch(const json& request) {
    std::uint32_t rid = 0;
    Answer h = head(request, &rid);
    if (!h.ok()) return {h, ""};
    // The body comes in pieces until an empty one.
    std::string bytes;
    for (;;) {
      Answer piece = call(*service_, "http:fetch_read_body", {{"rid", rid}});
      EXPECT_TRUE(piece.ok()) << piece.error();
      if (!piece.ok() || piece.value() == "") break;
      bytes += http::base64_decode(piece.value().get<std::string>()).value_or("<not base64>");
    }
    return {h, bytes};
  }

  json echo(const json& request) {
    Response r = fetch(request);
    EXPECT_TRUE(r.head.ok()) << r.head.error();
    return json::parse(r.body, nullptr, false);
  }

  json connections() { return json::parse(fetch({{"url", control_url()}}).body, nullptr, false); }
  std::string control_url() const {
    return "http://127.0.0.1:" + std::to_string(server_->port("control")) + "/connections";
  }

  static TestServer* server_;
  static bool started_;
  std::unique_ptr<ShellService> service_;
};

TestServer* HttpServiceTest::server_ = nullptr;
bool HttpServiceTest::started_ = false;

TEST_F(HttpServiceTest, AnswersStatusHeadersAndBody) {
  Response r = fetch({{"url", server_->https("/hello")}});
  ASSERT_TRUE(r.head.ok()) << r.head.error();
  const json& head = r.head.value();
  EXPECT_EQ(head["status"], 200);
  EXPECT_EQ(head["statusText"], "OK");
  EXPECT_EQ(head["url"], server_->https("/hello"));
  const json& headers = head["headers"];
  auto has = [&](const char* name, const char* value) {
    return std::ranges::find(headers, json::array({name, value})) != headers.end();
  };
  EXPECT_TRUE(has("x-mivo", "yes")) << headers;
  // Node sends "é" as the bytes C3 A9; each byte reaches the page as one character.
  EXPECT_TRUE(has("x-latin", "caf\xc3\x83\xc2\xa9")) << headers;
  EXPECT_TRUE(has("x-twice", "one") && has("x-twice", "two")) << headers;
  EXPECT_EQ(r.body, "hello from the test server");

  Response binary = fetch({{"url", server_->http("/binary")}});
  ASSERT_EQ(binary.body.size(), 256u);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(static_cast<unsigned char>(binary.body[i]), i);
}

TEST_F(HttpServiceTest, SpeaksTls12AndTls13) {
  json v13 = echo({{"url", server_->https("/echo")}});
  EXPECT_EQ(v13["tls"], "TLSv1.3");
  json v12 =
      echo({{"url", "https://127.0.0.1:" + std::to_string(server_->port("tls12")) + "/echo"}});
  EXPECT_EQ(v12["tls"], "TLSv1.2");
}

TEST_F(HttpServiceTest, SendsMethodHeadersAndBody) {
  struct Case {
    json request;
    const char* method;
    std::string body;
  };
  const std::string bytes("\x00\x01\xfe\xff", 4);
  const Case cases[] = {
      {{{"method", "POST"},
        {"headers",
         header_list(
             {{"Content-Type", "application/json"}, {"mcp-session-id", "s-1"}, {"x-empty", ""}})},
        {"body", "{\"jsonrpc\":\"2.0\",\"text\":\"\xe7\xb1\xb3\xe6\xb2\x83\"}"}},
       "POST",
       "{\"jsonrpc\":\"2.0\",\"text\":\"\xe7\xb1\xb3\xe6\xb2\x83\"}"},
      {{{"method", "PUT"}, {"bodyBase64", http::base64_encode(bytes)}}, "PUT", bytes},
      {{{"method", "POST"}}, "POST", ""},
      {{{"method", "DELETE"}}, "DELETE", ""},
      {json::object(), "GET", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request.dump());
    json request = c.request;
    request["url"] = server_->https("/echo");
    json seen = echo(request);
    EXPECT_EQ(seen["method"], c.method);
    EXPECT_EQ(http::base64_decode(seen["body"].get<std::string>()), c.body);
    if (c.request.contains("headers")) {
      EXPECT_EQ(seen["headers"]["content-type"], "application/json");
      EXPECT_EQ(seen["headers"]["mcp-session-id"], "s-1");
      EXPECT_EQ(seen["headers"]["x-empty"], "");
    }
    EXPECT_FALSE(seen["headers"].contains("expect"));
  }
}

TEST_F(HttpServiceTest, PassesErrorStatusesThrough) {
  Response r = fetch(
      {{"url", server_->https("/status?code=404&reason=Not%20Here&body=session%20not%20found")}});
  ASSERT_TRUE(r.head.ok()) << r.head.error();
  EXPECT_EQ(r.head.value()["status"], 404);
  EXPECT_EQ(r.head.value()["statusText"], "Not Here");
  EXPECT_EQ(r.body, "session not found");
  Response empty = fetch({{"url", server_->https("/status?code=204")}, {"method", "POST"}});
  ASSERT_TRUE(empty.head.ok()) << empty.head.error();
  EXPECT_EQ(empty.head.value()["status"], 204);
  EXPECT_EQ(empty.body, "");
}

TEST_F(HttpServiceTest, FollowsRedirectsInsideTheScope) {
  struct Case {
    std::string from;  // the redirecting URL (its base)
    int status;
    std::string to;
    const char* method_after;
    bool body_kept;
    bool auth_kept;
  };
  const Case cases[] = {
      {server_->https(""), 302, "/echo", "GET", false, true},
      {server_->https(""), 303, "/echo", "GET", false, true},
      {server_->https(""), 307, "/echo", "POST", true, true},
      {server_->https(""), 308, server_->https("/echo"), "POST", true, true},
      // To the other origin of the scope: the credentials stay behind.
      {server_->https(""), 307, server_->http("/echo"), "POST", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " to " + c.to);
    std::string url = c.from + "/redirect?status=" + std::to_string(c.status) + "&to=" + c.to;
    Response r = fetch(
        {{"url", url},
         {"method", "POST"},
         {"headers", header_list({{"content-type", "text/plain"}, {"authorization", "Bearer t"}})},
         {"body", "payload"}});
    ASSERT_TRUE(r.head.ok()) << r.head.error();
    EXPECT_EQ(r.head.value()["status"], 200);
    EXPECT_TRUE(r.head.value()["url"].get<std::string>().ends_with("/echo"));
    json seen = json::parse(r.body);
    EXPECT_EQ(seen["method"], c.method_after);
    EXPECT_EQ(http::base64_decode(seen["body"].get<std::string>()), c.body_kept ? "payload" : "");
    EXPECT_EQ(seen["headers"].contains("content-type"), c.body_kept);
    EXPECT_EQ(seen["headers"].contains("authorization"), c.auth_kept);
  }
}

TEST_F(HttpServiceTest, RefusesARedirectOffTheScopeWithoutConnecting) {
  const std::string off_scope =
      "https://localhost:" + std::to_string(server_->port("https")) + "/hello";
  json before = connections();
  Answer h = head({{"url", server_->https("/redirect?to=" + off_scope)}});
  ASSERT_FALSE(h.ok());
  EXPECT_EQ(h.error(), "url not allowed on the configured scope: " + off_scope);
  json after = connections();
  EXPECT_EQ(after["https"].get<int>() - before["https"].get<int>(), 1);  // the first hop only

  Answer other_port = head({{"url", server_->https("/redirect?to=http://127.0.0.1:1/")}});
  EXPECT_EQ(other_port.error(), "url not allowed on the configured scope: http://127.0.0.1:1/");

  EXPECT_EQ(head({{"url", server_->https("/loop")}}).error(), "too many redirects");
}

TEST_F(HttpServiceTest, ARefusedUrlOpensNoConnection) {
  const std::string port = std::to_string(server_->port("https"));
  json before = connections();
  for (const std::string& url :
       {"https://localhost:" + port + "/hello", "https://[::1]:" + port + "/hello",
        "http://127.0.0.1:" + port + "/hello", "https://user@127.0.0.1:" + port + "/hello"}) {
    Answer refused = call(*service_, "http:fetch", {{"url", url}});
    ASSERT_FALSE(refused.ok()) << url;
    EXPECT_EQ(refused.error(), "url not allowed on the configured scope: " + url);
  }
  json after = connections();
  EXPECT_EQ(after["https"], before["https"]);
  EXPECT_EQ(after["http"], before["http"]);
  // The same server under an admitted spelling is reached.
  Response decimal = fetch({{"url", "https://2130706433:" + port + "/hello"}});
  ASSERT_TRUE(decimal.head.ok()) << decimal.head.error();
  EXPECT_EQ(decimal.body, "hello from the test server");
}

// Requests one after another to an origin go over the connection of the
// first: one TLS handshake for all of them.
TEST_F(HttpServiceTest, ReusesAConnectionForTheNextRequestToItsOrigin) {
  json before = connections();
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(fetch({{"url", server_->https("/hello")}}).body, "hello from the test server");
    EXPECT_EQ(fetch({{"url", server_->http("/hello")}}).body, "hello from the test server");
  }
  json after = connections();
  EXPECT_EQ(after["https"].get<int>() - before["https"].get<int>(), 1);
  EXPECT_EQ(after["http"].get<int>() - before["http"].get<int>(), 1);
}

TEST_F(HttpServiceTest, KeepsCookiesAcrossRequests) {
  ASSERT_TRUE(fetch({{"url", server_->https("/cookie/set")}}).head.ok());
  EXPECT_EQ(fetch({{"url", server_->https("/cookie/get")}}).body, "sid=abc123");
  // A new client starts with no cookies.
  auto fresh = make_http_service(options(server_->ca_file()));
  std::swap(service_, fresh);
  EXPECT_EQ(fetch({{"url", server_->https("/cookie/get")}}).body, "");
}

TEST_F(HttpServiceTest, CancelsBeforeTheHeadAndDuringTheBody) {
  Answer started = call(*service_, "http:fetch", {{"url", server_->https("/slow-head")}});
  ASSERT_TRUE(started.ok());
  auto rid = started.value().get<std::uint32_t>();
  PendingCall send(*service_, {"panel", "mivo://app"}, "http:fetch_send", {{"rid", rid}});
  EXPECT_TRUE(call(*service_, "http:fetch_cancel", {{"rid", rid}}).ok());
  Answer cancelled = send.get();
  ASSERT_FALSE(cancelled.ok());
  EXPECT_EQ(cancelled.error(), "request cancelled");

  Answer slow_body = call(*service_, "http:fetch", {{"url", server_->https("/slow-body")}});
  rid = slow_body.value().get<std::uint32_t>();
  Answer h = call(*service_, "http:fetch_send", {{"rid", rid}});
  ASSERT_TRUE(h.ok()) << h.error();
  EXPECT_EQ(h.value()["status"], 200);
  Answer partial = call(*service_, "http:fetch_read_body", {{"rid", rid}});
  ASSERT_TRUE(partial.ok()) << partial.error();
  EXPECT_EQ(partial.value(), http::base64_encode("partial"));
  PendingCall body(*service_, {"panel", "mivo://app"}, "http:fetch_read_body", {{"rid", rid}});
  EXPECT_TRUE(call(*service_, "http:fetch_cancel_body", {{"rid", rid}}).ok());
  EXPECT_EQ(body.get().error(), "request cancelled");
  // The request is gone; cancelling again does nothing.
  EXPECT_EQ(call(*service_, "http:fetch_send", {{"rid", rid}}).error(),
            "invalid request id " + std::to_string(rid));
  EXPECT_TRUE(call(*service_, "http:fetch_cancel", {{"rid", rid}}).ok());
}

TEST_F(HttpServiceTest, EndsRequestsInFlightWhenItGoes) {
  Answer started = call(*service_, "http:fetch", {{"url", server_->https("/slow-head")}});
  ASSERT_TRUE(started.ok());
  PendingCall send(*service_, {"panel", "mivo://app"}, "http:fetch_send",
                   {{"rid", started.value()}});
  service_.reset();
  EXPECT_EQ(send.get().error(), "request cancelled");
}

TEST_F(HttpServiceTest, RequestIdsBelongToTheirWindow) {
  std::uint32_t rid = 0;
  ASSERT_TRUE(head({{"url", server_->https("/hello")}}, &rid, {"pet", "mivo://app"}).ok());
  EXPECT_EQ(
      call(*service_, "http:fetch_read_body", {{"rid", rid}}, {"panel", "mivo://app"}).error(),
      "invalid request id " + std::to_string(rid));
  EXPECT_TRUE(call(*service_, "http:fetch_read_body", {{"rid", rid}}, {"pet", "mivo://app"}).ok());
}

TEST_F(HttpServiceTest, ReportsNetworkAndTrustFailuresAsBareTexts) {
  // A server whose certificate chains to a root the client does not trust.
  auto untrusting = make_http_service(options(""));
  std::swap(service_, untrusting);
  Answer untrusted = head({{"url", server_->https("/hello")}});
  ASSERT_FALSE(untrusted.ok());
  EXPECT_NE(untrusted.error().find("certificate"), std::string::npos) << untrusted.error();

  // Nothing listens on port 1.
  service_ = make_http_service({http::HttpScope({{"http", "127.0.0.1", 1}}), ""});
  Answer refused = head({{"url", "http://127.0.0.1:1/"}});
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("127.0.0.1"), std::string::npos) << refused.error();
}

TEST_F(HttpServiceTest, RefusesBadArguments) {
  const std::string url = server_->https("/echo");
  struct Case {
    json args;
    std::string error;
  };
  const Case cases[] = {
      {json::object(),
       "invalid args `url` for command `http:fetch`: command http:fetch missing required key url"},
      {{{"url", 5}},
       "invalid args `url` for command `http:fetch`: invalid type: number, expected a string"},
      {{{"url", url}, {"method", "PO ST"}},
       "invalid args `method` for command `http:fetch`: invalid method PO ST"},
      {{{"url", url}, {"headers", header_list({{"x y", "1"}})}},
       "invalid args `headers` for command `http:fetch`: invalid header name x y"},
      {{{"url", url}, {"headers", header_list({{"x-a", "1\r\nx-b: 2"}})}},
       "invalid args `headers` for command `http:fetch`: invalid value of header x-a"},
      {{{"url", url}, {"headers", header_list({{"x-a", "\xe7\xb1\xb3"}})}},
       "invalid args `headers` for command `http:fetch`: invalid value of header x-a"},
      {{{"url", url}, {"headers", json::array({"x-a", "1"})}},
       "invalid args `headers` for command `http:fetch`: expected a list of [name, value] pairs"},
      {{{"url", url}, {"method", "POST"}, {"bodyBase64", "not base64!"}},
       "invalid args `bodyBase64` for command `http:fetch`: expected base64 text"},
      {{{"url", url}, {"method", "POST"}, {"body", "a"}, {"bodyBase64", "YQ=="}},
       "invalid args `body` for command `http:fetch`: give either body or bodyBase64, not both"},
      {{{"url", url}, {"body", "a"}}, "request with GET/HEAD method cannot have body"},
      {{{"url", "mivo://app/"}}, "url not allowed on the configured scope: mivo://app/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    EXPECT_EQ(call(*service_, "http:fetch", c.args).error(), c.error);
  }
  EXPECT_EQ(
      call(*service_, "http:fetch_send", {{"rid", -1}}).error(),
      "invalid args `rid` for command `http:fetch_send`: invalid value: integer `-1`, expected "
      "u32");
  PendingCall other(*service_, {"panel", "mivo://app"}, "window:show", json::object());
  EXPECT_FALSE(other.handled());
}

}  // namespace
}  // namespace mivodesk_lib
