// The HTTP routes over real loopback sockets, with Beast clients as agents and extensions.
#include <gtest/gtest.h>

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/json/parse.hpp>

#include "daemon/test/support/test_server.h"

namespace daemon_test {
namespace {

namespace json = boost::json;

json::object bodyOf(const HttpReply& reply) {
  return json::parse(reply.body).as_object();
}

TEST(Routes, StatusWithoutExtension) {
  RunningServer srv;
  const auto reply = httpRequest(srv.port(), http::verb::get, "/status");
  EXPECT_EQ(reply.status, 200u);
  EXPECT_EQ(reply.headers.at("Content-Type"), "application/json");
  ASSERT_FALSE(reply.body.empty());
  EXPECT_EQ(reply.body.back(), '\n');
  // The whole body is compared as text, so the alphabetical key order and the absence of spaces
  // are checked too. The version literal has to follow the daemon's, and the uptime must still be
  // 0 when the request is answered.
  const auto expected = R"({"browser_count":0,"browsers":[],"extension_connected":false,)"
                        R"("extension_id":"","extension_version":"","port":)" +
                        std::to_string(srv.port()) +
                        R"(,"running":true,"selected_device_id":"","uptime_seconds":0,)"
                        R"("version":"0.1.2"})"
                        "\n";
  EXPECT_EQ(reply.body, expected);
}

TEST(Routes, StatusWithExtensionAnyMethod) {
  RunningServer srv;
  FakeExtension ext(srv.port());
  ext.hello("dev-1", "Work <1>", "ext-a", "3.2");
  for (auto method : {http::verb::get, http::verb::post, http::verb::put}) {
    const auto reply = httpRequest(srv.port(), method, "/status?verbose=1");
    ASSERT_EQ(reply.status, 200u);
    auto status = bodyOf(reply);
    EXPECT_EQ(status.at("extension_connected"), true);
    EXPECT_EQ(status.at("extension_id"), "ext-a");
    EXPECT_EQ(status.at("extension_version"), "3.2");
    EXPECT_EQ(status.at("browser_count"), 1);
    ASSERT_EQ(status.at("browsers").as_array().size(), 1u);
    EXPECT_EQ(status.at("browsers").as_array()[0].at("deviceId"), "dev-1");
    // <, > and & are escaped in the text.
    EXPECT_NE(reply.body.find(R"("Work \u003c1\u003e")"), std::string::npos) << reply.body;
  }
}

TEST(Routes, ShutdownRepliesThenFiresOnce) {
  RunningServer srv;
  EXPECT_FALSE(srv.server().shutdownSignal().fired());
  // Two at the same moment: both get the reply, the signal fires once.
  auto first = std::async(std::launch::async,
                          [&] { return httpRequest(srv.port(), http::verb::post, "/shutdown"); });
  auto second = std::async(std::launch::async,
                           [&] { return httpRequest(srv.port(), http::verb::get, "/shutdown"); });
  for (auto* reply : {&first, &second}) {
    const auto r = reply->get();
    EXPECT_EQ(r.status, 200u);
    EXPECT_EQ(r.body, "{\"status\":\"shutting down\"}\n");
  }
  // Having both replies does not prove that the signal has fired yet, hence the wait.
  EXPECT_TRUE(srv.server().shutdownSignal().waitFor(5s));
  EXPECT_FALSE(srv.server().shutdownSignal().fire());  // already fired
  // Later requests still get the reply.
  EXPECT_EQ(httpRequest(srv.port(), http::verb::delete_, "/shutdown").status, 200u);
}

TEST(Routes, UnknownPathsAreNotFound) {
  RunningServer srv;
  // Matching is exact: a trailing slash, another letter case or a longer path under /ws each miss.
  for (const char* target : {"/", "/status/", "/Status", "/commands", "/ws/x"}) {
    const auto reply = httpRequest(srv.port(), http::verb::get, target);
    EXPECT_EQ(reply.status, 404u) << target;
    EXPECT_EQ(reply.body, "404 page not found\n") << target;
  }
}

TEST(Routes, PageRequestsAreRefusedEverywhere) {
  struct Case {
    std::map<std::string, std::string> headers;
    std::string refusal;  // empty: let through
  };
  // The first five cases pass. An extension origin passes even when Sec-Fetch-Site says
  // cross-site, while a web origin is refused, the loopback address included. Without an Origin,
  // Sec-Fetch-Site decides, and Same-Site is refused despite its capitals. The last case is
  // refused for its Host alone.
  const Case cases[] = {
      {{}, ""},
      {{{"Origin", "chrome-extension://abcdef"}}, ""},
      {{{"Origin", "chrome-extension://abcdef"}, {"Sec-Fetch-Site", "cross-site"}}, ""},
      {{{"Sec-Fetch-Site", "same-origin"}}, ""},
      {{{"Sec-Fetch-Site", "none"}}, ""},
      {{{"Origin", "https://evil.example"}}, "origin not allowed"},
      {{{"Origin", "null"}}, "origin not allowed"},
      {{{"Origin", "http://127.0.0.1"}}, "origin not allowed"},
      {{{"Sec-Fetch-Site", "cross-site"}}, "cross-site request not allowed"},
      {{{"Sec-Fetch-Site", "Same-Site"}}, "cross-site request not allowed"},
      {{{"Host", "evil.example"}}, "host not allowed"},
  };
  RunningServer srv;
  for (const char* path : {"/status", "/browsers", "/select", "/command", "/shutdown"}) {
    for (const auto& c : cases) {
      // An allowed request would really fire the shutdown signal, which would spoil the check
      // after the loops.
      if (c.refusal.empty() && std::string_view(path) == "/shutdown") continue;
      const auto reply = httpRequest(srv.port(), http::verb::post, path, "{}", c.headers);
      if (c.refusal.empty()) {
        // A path may still answer {} with an error of its own, so only 403 is ruled out.
        EXPECT_NE(reply.status, 403u) << path;
      } else {
        EXPECT_EQ(reply.status, 403u) << path << " " << c.refusal;
        EXPECT_EQ(reply.body, "{\"error\":\"" + c.refusal + "\"}\n") << path;
      }
    }
  }
  // Shows that the refused /shutdown requests had no effect, not just that they were answered with
  // 403.
  EXPECT_FALSE(srv.server().shutdownSignal().fired());
}

// Sends `bytes` on a new connection (then ends the sending side when `halfClose`) and gives
// the raw reply, read until the server closes.
std::string exchangeRaw(std::uint16_t port, const std::string& bytes, bool halfClose = false) {
  asio::io_context ioc;
  asio::ip::tcp::socket socket(ioc);
  socket.connect({asio::ip::make_address("127.0.0.1"), port});
  asio::write(socket, asio::buffer(bytes));
  if (halfClose) socket.shutdown(asio::ip::tcp::socket::shutdown_send);
  std::string reply;
  boost::system::error_code ec;
  // Reads until an error, and end of stream counts as one; passing ec keeps that normal end from
  // throwing. There is no time limit, so a server that kept the connection open would hang the
  // test here.
  asio::read(socket, asio::dynamic_buffer(reply), ec);
  return reply;
}

// A request head announcing `length` body bytes, followed by one of them.
std::string sendHead(std::uint16_t port, std::size_t length) {
  // The rest of the body is never sent, so with a length above 1 the reply has to come from the
  // head, before the body is complete.
  return exchangeRaw(port, "POST /command HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                               "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n{");
}

TEST(Routes, UnreadableRequestsGetAnErrorObject) {
  RunningServer srv;
  const std::string host = "Host: 127.0.0.1:" + std::to_string(srv.port()) + "\r\n";
  struct Case {
    std::string bytes;
    // Needed for the cut-off body: it announces 100 bytes and sends 4, and the end of the stream
    // tells the server that the other 96 are not coming.
    bool halfClose;
    std::string statusLine;
    std::string error;  // the start of the error text
  };
  // 2u << 20 is 2,097,152, so the X-Big value alone is 2 MiB. The request with two Host headers
  // names /shutdown, which lets the last check of the test show that it had no effect.
  const Case cases[] = {
      {"GARBAGE\r\n\r\n", false, "HTTP/1.1 400", "malformed request: "},
      {"GET /status HTTP/1.1\r\n" + host + "No colon here\r\n\r\n", false, "HTTP/1.1 400",
       "malformed request: "},
      {"POST /command HTTP/1.1\r\n" + host + "Content-Length: 100\r\n\r\n{\"a\"", true,
       "HTTP/1.1 400", "malformed request: "},
      {"POST /shutdown HTTP/1.1\r\n" + host + "Host: evil.example:" + std::to_string(srv.port()) +
           "\r\n\r\n",
       false, "HTTP/1.1 400", "multiple Host headers"},
      {"GET /status HTTP/1.1\r\n" + host + "X-Big: " + std::string(2u << 20, 'x') + "\r\n\r\n",
       false, "HTTP/1.1 431", "request header too large"},
  };
  for (const auto& c : cases) {
    const auto reply = exchangeRaw(srv.port(), c.bytes, c.halfClose);
    const auto label = c.bytes.substr(0, 40);
    EXPECT_EQ(reply.substr(0, 12), c.statusLine) << label;
    const auto body = reply.find("\r\n\r\n");
    // Has to stop the test: npos + 4 wraps around to 3, and the parse below would then start
    // inside the status line.
    ASSERT_NE(body, std::string::npos) << label << ": " << reply;
    // Copies the string out of the parsed value, which is gone at the end of this statement; a
    // reference would dangle.
    const auto error = json::parse(reply.substr(body + 4)).as_object()["error"].as_string();
    EXPECT_TRUE(error.subview().starts_with(c.error)) << label << ": " << error;
  }
  EXPECT_FALSE(srv.server().shutdownSignal().fired());
}

TEST(Routes, BodyLimit) {
  RunningServer srv;
  const auto refused = sendHead(srv.port(), server::kMaxMessage + 1);
  EXPECT_EQ(refused.substr(0, 12), "HTTP/1.1 413");
  EXPECT_NE(refused.find("\r\n\r\n{\"error\":\"request body too large\"}\n"), std::string::npos)
      << refused;
  // A body of exactly the limit is read and decoded.
  std::string body = R"({"action":"")";
  // The opening text is 12 characters, so kMaxMessage - 13 spaces and the closing brace bring the
  // body to exactly kMaxMessage. Spaces between JSON tokens keep it valid.
  body += std::string(server::kMaxMessage - body.size() - 1, ' ') + "}";
  ASSERT_EQ(body.size(), server::kMaxMessage);
  const auto reply = httpRequest(srv.port(), http::verb::post, "/command", body);
  // 400 and not 413: the size was accepted, and the refusal comes from a later step.
  EXPECT_EQ(reply.status, 400u);
}

}  // namespace
}  // namespace daemon_test
