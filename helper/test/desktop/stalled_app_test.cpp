// An application that stops answering (mousepad stopped with SIGSTOP) while one helper process
// serves requests in line mode, as the host keeps it: each request about it waits for the
// application once, says that it is not responding, and the application is served again as soon
// as it runs on. Other applications are served meanwhile.
#include <gtest/gtest.h>
#include <signal.h>

#include <boost/json.hpp>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "helper/test/desktop/background_app_test.h"
#include "helper/test/desktop/line_helper.h"

namespace {

using boost::json::object;
using helper_test::BackgroundAppTest;
using helper_test::DesktopSession;
using helper_test::LineHelper;
using helper_test::ToolkitApp;

const ToolkitApp kMousepad{"Gtk3", "org.xfce.mousepad", "Mousepad", "Mousepad",
                           "mousepad {dir}/document.txt"};

// The wait the tests give the helper (VELTO_AX_TIMEOUT_MS): one wait ends a request well within
// twice as long, and a second wait would not.
constexpr double kWaitSeconds = 2.0;
const std::string kWait = "VELTO_AX_TIMEOUT_MS=" + std::to_string(int(kWaitSeconds * 1000));

// The time of a request about the stopped application, for whoever reads the test's output.
void report(const char* what, double seconds) {
  std::printf("%s about the stopped application: %.2f s\n", what, seconds);
}

bool contains(const object& reply, const char* key, const std::string& text) {
  const auto* value = reply.if_contains(key);
  return value && value->is_string() &&
         std::string(value->as_string()).find(text) != std::string::npos;
}

class StalledAppTest : public BackgroundAppTest {
 protected:
  void SetUp() override {
    BackgroundAppTest::SetUp();
    if (IsSkipped()) return;
    // Launched once for the suite: writing its document again would have it ask about changes.
    if (launchedArea().empty()) {
      install(kMousepad);
      launchedArea() = launch("AXTextArea");
    } else {
      app_ = &kMousepad;
    }
    area_ = launchedArea();
    ASSERT_FALSE(area_.empty());
    pid_ = static_cast<pid_t>(
        result("resolve_app", {{"app", kMousepad.bundleId}}).at("pid").to_number<std::int64_t>());
    ASSERT_GT(pid_, 0);
  }
  void TearDown() override {
    if (pid_ > 0) ::kill(pid_, SIGCONT);
  }

  static object& launchedArea() {
    static object area;
    return area;
  }

  // A line-mode helper in the session, with `extra` added to its environment.
  static std::unique_ptr<LineHelper> lineHelper(const std::vector<std::string>& extra) {
    auto environment = session().environment();
    environment.insert(environment.end(), extra.begin(), extra.end());
    return std::make_unique<LineHelper>(HELPER_PATH, environment);
  }

  // A point in the text area, in window pixels.
  object inTextArea(object extra) const {
    const auto& frame = area_.at("frame_px").as_array();
    extra["x"] = frame[0].as_int64() + 4;
    extra["y"] = frame[1].as_int64() + 4;
    return args(std::move(extra));
  }

  object area_;
  pid_t pid_ = 0;
};

TEST_F(StalledAppTest, EachRequestWaitsOnceAndTheApplicationIsServedWhenItRunsOn) {
  auto helper = lineHelper({kWait});
  double seconds = 0;
  ASSERT_EQ(helper->request("ax_summary", args({}), seconds).at("ok"), true);
  ASSERT_EQ(::kill(pid_, SIGSTOP), 0);

  // The window server still lists the window; the accessibility flags are left out after one
  // wait.
  auto listed = helper->request("list_windows", args({}), seconds);
  EXPECT_EQ(listed.at("ok"), true) << listed;
  EXPECT_FALSE(listed.at("result").at("windows").as_array().empty()) << listed;
  report("list_windows", seconds);
  EXPECT_GE(seconds, kWaitSeconds * 0.9) << "list_windows";
  EXPECT_LT(seconds, 2 * kWaitSeconds) << "list_windows";
  // What the window server shows of it is served without a second wait.
  for (const char* cmd : {"capture_window", "open_app"}) {
    auto served = helper->request(cmd, args({}), seconds);
    report(cmd, seconds);
    EXPECT_EQ(served.at("ok"), true)
        << cmd << ": " << boost::json::serialize(served).substr(0, 300);
    EXPECT_LT(seconds, kWaitSeconds) << cmd;
  }

  // Every request about it says why it fails: the first of a helper that has not met it
  // stopped after one wait, the same request of the helper that has at once.
  struct Case {
    const char* what;
    const char* cmd;
    object args;
    const char* code;
    std::string text;
  };
  const std::string notResponding = std::string(kMousepad.bundleId) + " is not responding";
  const std::vector<Case> cases = {
      {"ax_summary", "ax_summary", args({}), "window_ax_opaque",
       "(the application is not responding)"},
      {"click", "click", inTextArea({}), "error", notResponding},
      {"type", "type", inTextArea({{"text", "stalled"}}), "error", notResponding},
      {"type (focused)", "type", args({{"text", "stalled"}, {"target", "focused"}}), "error",
       notResponding},
      {"key", "key", args({{"combo", "z"}}), "error", notResponding},
      {"scroll", "scroll", inTextArea({{"dy", -3}}), "error", notResponding},
      {"drag", "drag", inTextArea({{"to_x", 200}, {"to_y", 120}}), "error", notResponding},
      {"menu", "menu", args({{"list", true}}), "error", notResponding},
      {"bring_to_space", "bring_to_space", args({}), "error", notResponding},
  };
  for (const auto& c : cases) {
    auto first = lineHelper({kWait});
    for (auto* serving : {first.get(), helper.get()}) {
      const bool met = serving == helper.get();
      const std::string what = std::string(c.what) + (met ? ", known stopped" : ", first");
      auto reply = serving->request(c.cmd, c.args, seconds);
      report(what.c_str(), seconds);
      EXPECT_EQ(reply.at("ok"), false) << what << ": " << reply;
      EXPECT_TRUE(contains(reply, "code", c.code)) << what << ": " << reply;
      EXPECT_TRUE(contains(reply, "error", c.text)) << what << ": " << reply;
      if (!met) {
        EXPECT_GE(seconds, kWaitSeconds * 0.9) << what;
      }
      EXPECT_LT(seconds, met ? kWaitSeconds : 2 * kWaitSeconds) << what;
    }
  }

  // Meanwhile another application is served as before.
  auto probe =
      helper->request("ax_summary", {{"bundleId", DesktopSession::kProbeBundleId}}, seconds);
  EXPECT_EQ(probe.at("ok"), true) << probe;
  EXPECT_LT(seconds, kWaitSeconds) << "the probe's ax_summary";

  // Running on, it is served at once.
  ASSERT_EQ(::kill(pid_, SIGCONT), 0);
  auto summary = helper->request("ax_summary", args({}), seconds);
  ASSERT_EQ(summary.at("ok"), true) << summary;
  EXPECT_GT(summary.at("result").at("total").to_number<std::int64_t>(), 0) << summary;
  auto typed = helper->request("type", inTextArea({{"text", "BBB"}}), seconds);
  EXPECT_EQ(typed.at("ok"), true) << typed;
  // Nothing refused while it was stopped reached it afterwards: no key, scroll or drag.
  expectTextStartingWith("BBBline one\n");
}

// The wait, left as it is, is three seconds: a request about a stopped application ends after it
// and before a second one.
TEST_F(StalledAppTest, TheDefaultWaitIsThreeSeconds) {
  auto helper = lineHelper({});
  double seconds = 0;
  ASSERT_EQ(helper->request("ax_summary", args({}), seconds).at("ok"), true);
  ASSERT_EQ(::kill(pid_, SIGSTOP), 0);
  auto reply = helper->request("ax_summary", args({}), seconds);
  EXPECT_TRUE(contains(reply, "code", "window_ax_opaque")) << reply;
  EXPECT_GE(seconds, 2.9);
  EXPECT_LT(seconds, 6.0);
}

}  // namespace
