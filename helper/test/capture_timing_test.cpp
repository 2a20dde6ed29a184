// The capture functions in this process, on the simulated desktop, with short time-outs: a
// capture service that never answers, and window frames that need clamping.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <boost/json.hpp>
#include <chrono>

#include "helper/capture.h"
#include "helper/platform/desktops.h"
#include "helper/platform/sim/desktop.h"
#include "helper/protocol/helper_error.h"
#include "helper/test/capture_support.h"
#include "helper/test/support/sim_desktop.h"

namespace {

namespace json = boost::json;
using namespace std::chrono_literals;

// The simulated desktop of this test process. Never destroyed: a capture that timed out may
// still run on its thread.
platform::Desktop& simulated() {
  static auto& desktop = *platform::makeSimulatedDesktop().release();
  return desktop;
}

// Calling the capture functions directly lets a test pass its own time-out, which the command-line
// helper's arguments in the other tests do not do.
class CaptureInProcess : public ::testing::Test {
 protected:
  // Points this process's simulated desktop at `scene`.
  void useScene(const char* scene) {
    desktop.setScene(json::parse(scene).as_object());
    // Each entry has the form NAME=value and is split at the first equals sign, so a value may
    // hold more of them. Existing variables are overwritten, because an earlier test in this
    // process has already set them for its own desktop.
    for (const auto& entry : desktop.environment()) {
      const auto eq = entry.find('=');
      ::setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
    }
    // Has to come last: the scene and the variables must be in place before the desktop is loaded
    // again.
    sim::Desktop::reload();
  }

  helper_test::SimDesktop desktop;
};

// The delay of 3000 ms is far above the 200 ms time-outs used below, so the time-out ends the wait
// first.
constexpr char kSlowService[] = R"({
  "apps": [{"pid": 501, "bundleId": "com.example.editor"}],
  "windows": [{"pid": 501, "number": 11, "bounds": [100, 100, 400, 300], "color": "#3366cc"}],
  "capture": {"outcome": "timeout", "delayMs": 3000}
})";

// Checks code and message, and fails when f returns normally. An exception of another type is not
// caught here and fails the test through GoogleTest.
template <class F>
void expectHelperError(F f, const char* code, const char* message) {
  try {
    f();
    ADD_FAILURE() << "no error, expected " << code;
  } catch (const helper::HelperError& e) {
    EXPECT_EQ(e.code, code);
    EXPECT_EQ(e.message, message);
  }
}

TEST_F(CaptureInProcess, DisplayCaptureTimesOut) {
  useScene(kSlowService);
  const auto start = std::chrono::steady_clock::now();
  expectHelperError([] { helper::captureDisplayCommand(simulated(), {}, 200ms); },
                    "capture_timeout", "display capture timed out");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms);
}

TEST_F(CaptureInProcess, WindowCaptureTimeOutFallsBackToTheTool) {
  useScene(kSlowService);
  expectHelperError([] { helper::captureWithSCK(simulated().capture(), 11, 2, 200ms); },
                    "capture_timeout", "ScreenCaptureKit capture timed out");
  const auto result =
      helper::captureWindow(simulated(), {{"bundleId", "com.example.editor"}}, 200ms);
  EXPECT_EQ(result.at("capture_path"), "screencapture");
  EXPECT_EQ(helper_test::pixelAt(helper_test::decodeReplyImage(result), 400, 300), 0x3366ccu);
}

TEST_F(CaptureInProcess, ServiceRequestsAtLeastOnePixelEachWay) {
  useScene(R"({
    "apps": [{"pid": 501, "bundleId": "com.example.editor"}],
    "windows": [{"pid": 501, "number": 11, "bounds": [10, 10, 0, 0.2]},
                {"pid": 501, "number": 12, "bounds": [10, 10, 100.6, 50.2]}]
  })");
  const auto empty = helper::captureWithSCK(simulated().capture(), 11, 2);
  EXPECT_EQ(empty.width, 1u);
  EXPECT_EQ(empty.height, 1u);
  const auto fractional = helper::captureWithSCK(simulated().capture(), 12, 2);
  EXPECT_EQ(fractional.width, 201u);
  EXPECT_EQ(fractional.height, 100u);
  expectHelperError([] { helper::captureWithSCK(simulated().capture(), 99, 2); },
                    "sc_window_not_found", "ScreenCaptureKit does not list window 99");
}

}  // namespace
