// `velto-cu-helper mcp` on a real X11 desktop: an MCP client reads the probe's window with
// ax_summary and presses its button with click, in the background (the pointer stays put).
#include <boost/json.hpp>
#include <cstdint>
#include <string>

#include "common/testing/mcp_peer.h"
#include "helper/test/desktop/desktop_test.h"

namespace {

using boost::json::object;
using helper_test::DesktopSession;

using McpDesktopTest = helper_test::DesktopTest;

// A tool's reply (its text content), which must not be an error.
object call(testing_support::McpPeer& peer, int id, const std::string& tool,
            const object& arguments) {
  // A protocol error has no "result" and a failed tool sets "isError"; both record a failure and
  // give an empty object. The test runs on, and a later at() on that object throws.
  auto response = peer.request(id, "tools/call", {{"name", tool}, {"arguments", arguments}});
  const auto* result = response.if_contains("result");
  if (!result || result->at("isError") != false) {
    ADD_FAILURE() << tool << ": " << response;
    return {};
  }
  // The tool's answer is JSON held as a string in the last content item, so it is parsed a second
  // time.
  return boost::json::parse(result->at("content").as_array().back().at("text").as_string())
      .as_object();
}

TEST_F(McpDesktopTest, SummaryThenAClickInTheBackground) {
  // Read before any MCP traffic, as the baseline for the comparison at the end.
  const auto pointer = result("cursor_position");
  testing_support::McpPeer peer({HELPER_PATH, "mcp"}, session().environment());
  auto initialized = peer.request(1, "initialize", {{"protocolVersion", "2025-06-18"}});
  EXPECT_EQ(initialized.at("result").at("serverInfo").at("name"), "velto-cu-helper");
  // A notification has no id and gets no reply, so it is sent without waiting.
  peer.send({{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}});

  auto summary = call(peer, 2, "ax_summary", {{"bundleId", DesktopSession::kProbeBundleId}});
  object button;
  for (const auto& element : summary.at("elements").as_array()) {
    if (element.at("role") == "AXButton" && element.at("title") == "Press Me") {
      button = element.as_object();
    }
  }
  ASSERT_FALSE(button.empty()) << summary;
  const auto& frame = button.at("frame_px").as_array();
  // The frame is x, y, width, height, and the click goes to its middle: x 100 with width 81 gives
  // 100 + 40 = 140, the half being rounded down.
  const std::int64_t x = frame[0].as_int64() + frame[2].as_int64() / 2;
  const std::int64_t y = frame[1].as_int64() + frame[3].as_int64() / 2;

  auto clicked =
      call(peer, 3, "click", {{"bundleId", DesktopSession::kProbeBundleId}, {"x", x}, {"y", y}});
  EXPECT_EQ(clicked.at("path"), "ax") << clicked;
  EXPECT_EQ(clicked.at("title"), "Press Me");
  // The reply only tells what the helper believes it did; the probe's own event shows that the
  // press arrived.
  EXPECT_TRUE(session().waitForProbeEvent(
      [](const object& e) { return e.at("event") == "button" && e.at("label") == "Press Me"; }));
  EXPECT_EQ(result("cursor_position"), pointer) << "the pointer moved";
}

}  // namespace
