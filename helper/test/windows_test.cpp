// "list_windows", "bring_to_space" and the window lookup through the built helper, on the
// scene in scenes/windows: two instances of Docs with windows of every kind, two screens.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <chrono>

#include "helper/test/support/sim_desktop.h"

namespace {

namespace json = boost::json;

// Every test runs on its own `SimDesktop`, because GoogleTest builds a new fixture object for each
// test.
class WindowsTest : public ::testing::Test {
 protected:
  void SetUp() override { desktop.setSceneFile(HELPER_TEST_SCENES "/windows/scene.json"); }

  // Drops "id" so that a test can compare the entire reply with an object that has none.
  // Boost.JSON compares objects without regard to key order, but a missing or additional key makes
  // them unequal.
  json::object reply(const std::string& cmd, const json::object& args) {
    auto r = desktop.reply(cmd, args);
    r.erase("id");
    return r;
  }

  helper_test::SimDesktop desktop;
};

// Builds the shape `windowJSON` gives, with `b` in the order x, y, width, height. The bounds are
// integers on purpose: Boost.JSON never treats an integer and a double as equal, so a helper that
// sent 40.0 for 40 would fail the comparison.
json::object window(std::int64_t id, const char* title, bool main, bool minimized, bool offSpace,
                    std::array<std::int64_t, 4> b) {
  return {
      {"window_id", id},          {"title", title},
      {"is_main", main},          {"is_minimized", minimized},
      {"is_off_space", offSpace}, {"bounds", {{"x", b[0]}, {"y", b[1]}, {"w", b[2]}, {"h", b[3]}}}};
}

json::object failure(const char* code, const std::string& message) {
  return {{"ok", false}, {"code", code}, {"error", message}};
}

// Covers the sort in `listWindows` together with the flags in each window's JSON; comparing whole
// arrays makes order, count and content matter at once.
TEST_F(WindowsTest, ListsMainThenOnScreenThenLarger) {
  // The areas show which rule decides each place. Window 21 (120000) precedes 22 (480000) because
  // it is main; 23 has the largest area (800000) but follows 29 (1600) because it is not on
  // screen. Windows 28 and 27 both cover 5000, and 28 coming first shows that the number is no
  // tie-breaker. Window 29 has sides of exactly 40, the smallest that `cgWindows` keeps. Window 24
  // is minimized, so it is not also reported as off space.
  const json::array expected{
      window(21, "Main", true, false, false, {200, 150, 400, 300}),
      window(22, "Large", false, false, false, {100, 100, 800, 600}),
      window(30, "", false, false, false, {1500, -150, 200, 200}),   // the second instance
      window(28, "Tie A", false, false, false, {0, 0, 50, 100}),     // equal areas keep the
      window(27, "Tie B", false, false, false, {10, -10, 100, 50}),  // window server's order
      window(29, "Square", false, false, false, {-5000, 0, 40, 40}),
      window(23, "Elsewhere", false, false, true, {-100, 0, 1000, 800}),
      window(24, "Minimized", false, true, false, {0, 0, 300, 300}),
  };
  EXPECT_EQ(reply("list_windows", {{"bundleId", "com.example.docs"}}),
            (json::object{{"ok", true}, {"result", {{"windows", expected}}}}));
}

TEST_F(WindowsTest, ListingFailures) {
  struct Case {
    const char* cmd;
    json::object args;
    json::object expected;
  };
  // A "bundleId" of the wrong type gives the same failure as a missing one. The commands share the
  // argument check and the "not running" message, so the wording must stay equal for both.
  const Case cases[] = {
      {"list_windows", {}, failure("bad_args", "bundleId required")},
      {"list_windows", {{"bundleId", 3}}, failure("bad_args", "bundleId required")},
      {"list_windows",
       {{"bundleId", "com.example.installed"}},
       failure("app_not_running", "com.example.installed is not running")},
      {"list_windows",
       {{"bundleId", "COM.EXAMPLE.DOCS"}},  // identifiers match exactly
       failure("app_not_running", "COM.EXAMPLE.DOCS is not running")},
      {"bring_to_space", {}, failure("bad_args", "bundleId required")},
      {"bring_to_space",
       {{"bundleId", "com.example.installed"}},
       failure("app_not_running", "com.example.installed is not running")},
  };
  for (const auto& c : cases) {
    // The command and its arguments are streamed so that a failing row of the table can be told
    // from the others.
    EXPECT_EQ(reply(c.cmd, c.args), c.expected) << c.cmd << " " << json::serialize(c.args);
  }
  // A running application without listed windows is a success with an empty array here, while
  // `findWindow` turns the same state into "window_not_found".
  EXPECT_EQ(reply("list_windows", {{"bundleId", "com.example.empty"}}),
            (json::object{{"ok", true}, {"result", {{"windows", json::array()}}}}));
}

// "ax_summary" reaches windows through `findWindow`; the failures come before any summary.
TEST_F(WindowsTest, FindWindowPicksTheFirstOrTheNamedWindow) {
  struct Case {
    json::object args;
    json::object expected;
  };
  // Rows with a number that fits reach the lookup; the others stop in `windowIdArgument`. The
  // edges are exclusive: -0.5 truncates to 0 and fails only because no window 0 is listed, whereas
  // -1 is refused. 4294967296 is 2^32, one more than a 32-bit number holds. Window 25 is not part
  // of the listing expected above, so it fails just as 40 does.
  const Case cases[] = {
      {{{"bundleId", "com.example.empty"}},
       failure("window_not_found", "com.example.empty has no windows")},
      {{{"bundleId", "com.example.docs"}, {"windowId", 40}},
       failure("window_not_found", "window_id 40 not found for com.example.docs")},
      {{{"bundleId", "com.example.docs"}, {"windowId", 25}},
       failure("window_not_found", "window_id 25 not found for com.example.docs")},
      {{{"bundleId", "com.example.docs"}, {"windowId", -0.5}},
       failure("window_not_found", "window_id 0 not found for com.example.docs")},
      {{{"bundleId", "com.example.docs"}, {"windowId", -1}},
       failure("bad_args", "windowId must be a window number")},
      {{{"bundleId", "com.example.docs"}, {"windowId", 4294967296.0}},
       failure("bad_args", "windowId must be a window number")},
      {{{"bundleId", "com.example.docs"}, {"windowId", 1e300}},
       failure("bad_args", "windowId must be a window number")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(reply("ax_summary", c.args), c.expected) << json::serialize(c.args);
  }
  // Without a number: the main window, which exposes an (empty) accessibility window.
  auto first = reply("ax_summary", {{"bundleId", "com.example.docs"}});
  EXPECT_EQ(first["result"].at("window").at("window_id"), 21);
  // 22.7 has to truncate to 22. Rounding would give 23, which is also a listed window, so the
  // mistake would show up as a wrong window and not as an error.
  auto named = reply("ax_summary", {{"bundleId", "com.example.docs"}, {"windowId", 22.7}});
  EXPECT_EQ(named["result"].at("window").at("window_id"), 22);
}

// Checks `backingScale` through the "scale" of a summary, including its change from a top-left to
// a bottom-left origin.
TEST_F(WindowsTest, ScaleComesFromTheScreenShowingTheCentre) {
  struct Case {
    std::int64_t windowId;
    double scale;
  };
  // 21 lies on the primary screen; 30's centre is on the second screen once converted to
  // its bottom-left space; 29's centre is on no screen, so the main (second) screen decides.
  for (const auto& c : {Case{21, 2}, Case{30, 1}, Case{29, 1}}) {
    auto r = reply("ax_summary", {{"bundleId", "com.example.docs"}, {"windowId", c.windowId}});
    // `to_number` accepts a scale sent as an integer or as a floating-point number, which a plain
    // comparison of JSON values would tell apart.
    EXPECT_EQ(r["result"].at("scale").to_number<double>(), c.scale) << c.windowId;
  }
}

TEST_F(WindowsTest, BringToSpaceWaitsForAReachableWindow) {
  helper_test::SimDesktop spaced;
  // Two cases in one scene: the window of pid 7 comes on screen 600 ms after activation, that of
  // pid 8 stays off screen. The second application has no "name", which makes the note fall back
  // to its bundle identifier.
  spaced.setScene(json::parse(R"({
    "apps": [{"pid": 7, "bundleId": "com.example.spaced", "name": "Spaced"},
             {"pid": 8, "bundleId": "com.example.hidden"}],
    "windows": [
      {"pid": 7, "number": 70, "bounds": [0, 0, 500, 400], "title": "Far",
       "onScreenAfterActivationMs": 600},
      {"pid": 8, "number": 80, "bounds": [0, 0, 500, 400], "onScreen": false}]})")
                      .as_object());
  auto started = std::chrono::steady_clock::now();
  auto r = spaced.reply("bring_to_space", {{"bundleId", "com.example.spaced"}});
  auto elapsed = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(
      r["result"],
      (json::object{{"note",
                     "已切换到「Spaced」所在的桌面空间（该应用现在可见）；"
                     "它的窗口已可在后台操作，可达窗口 1 个。"},
                    {"windows", {window(70, "Far", false, false, false, {0, 0, 500, 400})}}}));
  // Reachable after 600 ms: found by the third wait of 250 ms, long before the sixteenth.
  EXPECT_GE(elapsed, std::chrono::milliseconds(750));
  // Sixteen waits would take at least 4000 ms, so staying below 3500 ms proves that the loop ended
  // early.
  EXPECT_LT(elapsed, std::chrono::milliseconds(3500));
  auto events = spaced.events();
  // Polling must not activate again: however many waits it takes, one activation is recorded.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].at("kind"), "activate");
  EXPECT_EQ(events[0].at("pid"), 7);
  EXPECT_EQ(events[0].at("allWindows"), true);

  // This call goes through all sixteen waits, about four seconds. Running out of waits is no
  // failure: the reply still holds the last listing, with the window marked off space, and only
  // the note differs.
  auto never = spaced.reply("bring_to_space", {{"bundleId", "com.example.hidden"}});
  EXPECT_EQ(never["result"],
            (json::object{{"note",
                           "已切换到「com.example.hidden」所在的桌面空间（该应用现在可见）；"
                           "它的窗口已可在后台操作，但暂时没有可达窗口。"},
                          {"windows", {window(80, "", false, false, true, {0, 0, 500, 400})}}}));
}

}  // namespace
