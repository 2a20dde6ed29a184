// The HTTP routes over real loopback sockets, with Beast clients as agents and extensions.
#include <gtest/gtest.h>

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
  EXPECT_FALSE(srv.server().ShutdownCh().fired());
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
  EXPECT_TRUE(srv.server().ShutdownCh().waitFor(5s));
  EXPECT_FALSE(srv.server().ShutdownCh().fire());  // already fired
  // Later requests still get the reply.
  EXPECT_EQ(httpRequest(srv.port(), http::verb::delete_, "/shutdown").status, 200u);
}

TEST(Routes, UnknownPathsAreNotFound) {
  RunningServer srv;
  for (const char* target : {"/", "/status/", "/Status", "/commands", "/ws/x"}) {
    const auto reply = httpRequest(srv.port(), http::verb::get, target);
    EXPECT_EQ(reply.status, 404u) << target;
    EXPECT_EQ(reply.body, "404 page not found\n") << target;
  }
}

}  // namespace
}  // namespace daemon_test
