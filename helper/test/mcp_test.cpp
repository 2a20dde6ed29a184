// `velto-cu-helper mcp` as a process, spoken to line by line as fast as a client can: what the
// TypeScript SDK's tests (node/mcp.test.js) cannot time as closely.
#include <gtest/gtest.h>

#include <string>

#include "common/testing/mcp_peer.h"
#include "helper/test/support/sim_desktop.h"

namespace {

TEST(HelperMcp, ARequestIdMayBeUsedAgainOnceItsResponseArrived) {
  helper_test::SimDesktop desktop;
  desktop.setSceneFile(std::string(HELPER_TEST_SCENES) + "/click_controls.json");
  testing_support::McpPeer peer({HELPER_PATH, "mcp"}, desktop.environment());
  const boost::json::object ping{{"name", "ping"}, {"arguments", boost::json::object{}}};
  for (int round = 0; round < 20000; ++round) {
    const auto response = peer.request(7, "tools/call", ping);
    ASSERT_TRUE(response.contains("result")) << "round " << round << ": " << response;
  }
}

}  // namespace
