// The hub against an extension built on Node's `ws` package, so that framing, close codes and
// the handshake are checked by a peer we did not write.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include "common/testing/subprocess.h"
#include "daemon/test/support/test_server.h"

namespace daemon_test {
namespace {

TEST(HubNode, EchoSupersedeAndOversize) {
  auto timings = fastTimings();
  timings.heartbeatInterval = 30ms;
  RunningServer srv(timings);
  testing_support::ProcessResult node;
  // runProcess gives its result when the script has ended, so it runs on its own thread while this
  // one makes the calls that the script answers.
  std::thread peer([&] {
    node = testing_support::runProcess(
        {NODE_EXECUTABLE, NODE_EXTENSION_SCRIPT, std::to_string(srv.port()),
         std::to_string(server::kMaxMessage + 1)},
        {.input = {}, .env = {}, .timeout = 60s});
  });
  ASSERT_TRUE(srv.waitForCount(1));
  std::this_thread::sleep_for(100ms);  // a few pings go out meanwhile

  auto echoed = srv.call("navigate", {{"url", "https://a.example/?q=<x>&y"}, {"n", 3}}, "s1");
  // The arguments go in as url, n and come back as n, url, so the text compared here depends on
  // the order in which the hub writes object members.
  EXPECT_EQ(echoed.get(),
            R"({"echo":{"name":"navigate","args":{"n":3,"url":"https://a.example/?q=<x>&y"},)"
            R"("session":"s1"}})");
  EXPECT_EQ(srv.call("finish").get(), R"({"echo":{"name":"finish"}})");
  // The peer thread fills node, so its exit code and output are read only after the join.
  peer.join();
  ASSERT_EQ(node.exitCode, 0) << node.err;

  const auto summary = boost::json::parse(node.out).as_object();
  EXPECT_EQ(summary.at("protocol"), "");
  EXPECT_EQ(summary.at("extensions"), "");
  EXPECT_EQ(summary.at("acks"), 1);
  // At a 30 ms interval the 100 ms pause leaves room for about three pings; asking for one
  // tolerates a slow machine.
  EXPECT_GE(summary.at("pings").as_int64(), 1);
  EXPECT_FALSE(summary.at("binary").as_bool());
  const auto& calls = summary.at("calls").as_array();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0],
            R"({"type":"tool_call","requestId":"r1","payload":{"name":"navigate","args":)"
            R"({"n":3,"url":"https://a.example/?q=\u003cx\u003e\u0026y"},"session":"s1"}})");
  EXPECT_EQ(calls[1], R"({"type":"tool_call","requestId":"r2","payload":{"name":"finish"}})");
  // Code 1000 is a normal closure and 1009 a message too big. The script was given kMaxMessage + 1
  // as the size, one byte over the limit.
  EXPECT_EQ(summary.at("superseded").at("code"), 1000);
  EXPECT_EQ(summary.at("superseded").at("reason"), "superseded");
  EXPECT_EQ(summary.at("tooBig").at("code"), 1009);
  EXPECT_EQ(summary.at("normal").at("code"), 1000);
  EXPECT_TRUE(srv.waitForCount(0));
}

}  // namespace
}  // namespace daemon_test
