// The cases every Wayland desktop runs through the built helper, in order, on the session of
// the executable's compositor. They come before the desktop's own cases (this file is first in
// each suite's sources, and cases run in the order they are registered): the first does the
// set-up the way a user does, with `permissions` and "prompt".
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <filesystem>
#include <set>
#include <thread>

#include "helper/test/capture_support.h"
#include "helper/test/wayland/wayland_desktop_test.h"

namespace {

namespace json = boost::json;
using namespace std::chrono_literals;
using helper_test::WaylandDesktopTest;

class SessionUnderTest : public ::testing::Environment {
 public:
  void SetUp() override { WaylandDesktopTest::startSession(); }
  void TearDown() override { WaylandDesktopTest::endSession(); }
};

[[maybe_unused]] const auto* const kSession =
    ::testing::AddGlobalTestEnvironment(new SessionUnderTest);

class WaylandDesktopCases : public WaylandDesktopTest {};

TEST_F(WaylandDesktopCases, PermissionsWithPromptInstallWhatCaptureNeeds) {
  for (const auto& app : helper_test::toolkitApps()) {
    ASSERT_FALSE(windowsOf(app.bundleId).empty()) << app.toolkit;
  }
  // A shell may already run with it, but capture would end at the next login.
  const auto setUp = session().helperSetUp();
  std::filesystem::remove_all(setUp);
  auto asked = session().result("permissions");
  EXPECT_EQ(asked.at("accessibility"), true) << asked;
  EXPECT_EQ(asked.at("screen_recording"), false) << asked;
  EXPECT_FALSE(std::filesystem::exists(setUp)) << "without \"prompt\" nothing is installed";

  auto granted = session().result("permissions", {{"prompt", true}});
  EXPECT_EQ(granted.at("accessibility"), true) << granted;
  EXPECT_EQ(granted.at("screen_recording"), true) << granted;
  EXPECT_TRUE(std::filesystem::exists(setUp));
}

TEST_F(WaylandDesktopCases, ListsEveryToolkitsApplicationAndWindowWithStableIds) {
  auto listed = session().result("list_apps");
  std::set<std::int64_t> runningPids;
  for (const auto& app : listed.at("apps").as_array()) {
    if (app.at("running").as_bool()) runningPids.insert(app.at("pid").as_int64());
  }
  for (const auto& app : helper_test::toolkitApps()) {
    SCOPED_TRACE(app.toolkit);
    EXPECT_TRUE(runningPids.contains(pidOf(app))) << listed;
    auto first = windowsOf(app.bundleId);
    auto again = windowsOf(app.bundleId);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(first[0].at("window_id"), again[0].at("window_id"));
    const auto& bounds = first[0].at("bounds");
    EXPECT_GT(bounds.at("w").as_int64(), 100) << bounds;
    EXPECT_GT(bounds.at("h").as_int64(), 100) << bounds;
    EXPECT_FALSE(first[0].at("title").as_string().empty());
  }
}

TEST_F(WaylandDesktopCases, CapturesEveryWindowWholeWhileCoveredWithoutMovingTheFocus) {
  const std::string before = activateUsersWindow();
  ASSERT_EQ(before, kUsersWindow);
  for (const auto& app : helper_test::toolkitApps()) {
    SCOPED_TRACE(app.toolkit);
    auto window = windowsOf(app.bundleId).at(0).as_object();
    auto shot = session().result(
        "capture_window", {{"bundleId", app.bundleId}, {"window_id", window.at("window_id")}});
    ASSERT_TRUE(shot.contains("png_base64")) << shot;
    auto image = helper_test::decodeReplyImage(shot);
    EXPECT_EQ(static_cast<std::int64_t>(image.width), window.at("bounds").at("w").as_int64());
    EXPECT_EQ(static_cast<std::int64_t>(image.height), window.at("bounds").at("h").as_int64());
    std::set<std::uint32_t> colours;
    for (std::size_t y = 0; y < image.height; y += 7) {
      for (std::size_t x = 0; x < image.width; x += 7) {
        colours.insert(helper_test::pixelAt(image, x, y));
      }
    }
    EXPECT_GT(colours.size(), 2u) << "not a picture of the window";
  }
  EXPECT_EQ(frontmost(), before);
}

TEST_F(WaylandDesktopCases, CapturesTheDisplay) {
  auto shot = session().result("capture_display");
  ASSERT_TRUE(shot.contains("png_base64")) << shot;
  auto image = helper_test::decodeReplyImage(shot);
  EXPECT_EQ(image.width, 1280u);
  EXPECT_EQ(image.height, 800u);
}

// Every element of each toolkit's summary lies inside its window, in window-local pixels.
TEST_F(WaylandDesktopCases, SummariesGiveWindowLocalFrames) {
  for (const auto& app : helper_test::toolkitApps()) {
    SCOPED_TRACE(app.toolkit);
    const auto bounds = windowsOf(app.bundleId).at(0).at("bounds").as_object();
    const auto width = bounds.at("w").to_number<double>();
    const auto height = bounds.at("h").to_number<double>();
    auto summary = session().result("ax_summary", {{"bundleId", app.bundleId}});
    std::size_t placed = 0;
    for (const auto& e : summary.at("elements").as_array()) {
      const auto* frame = e.as_object().if_contains("frame_px");
      if (!frame) continue;
      const auto& f = frame->as_array();
      if (f[2].to_number<double>() <= 0 || f[3].to_number<double>() <= 0) continue;
      ++placed;
      EXPECT_GE(f[0].to_number<double>(), 0) << e;
      EXPECT_GE(f[1].to_number<double>(), 0) << e;
      EXPECT_LE(f[0].to_number<double>() + f[2].to_number<double>(), width + 1) << e;
      EXPECT_LE(f[1].to_number<double>() + f[3].to_number<double>(), height + 1) << e;
    }
    EXPECT_GT(placed, 3u) << summary;
  }
}

// A window's picture is its frame as the display shows it while the window is in front: no
// client-side shadow around it, nothing shifted.
TEST_F(WaylandDesktopCases, WindowPicturesShowTheirFramesAsTheDisplayShowsThem) {
  for (const auto& app : helper_test::toolkitApps()) {
    SCOPED_TRACE(app.toolkit);
    ASSERT_EQ(bringToFront(app.bundleId), app.bundleId);
    EXPECT_GT(shareShownAsOnTheDisplay(app.bundleId), 0.9);
  }
}

// GTK 4: its buttons pressed through accessibility, found in window-local pixels, while the
// user's window keeps the focus.
TEST_F(WaylandDesktopCases, TheCalculatorIsPressedInTheBackground) {
  const char* calc = calculator().bundleId;
  const std::string before = activateUsersWindow();
  ASSERT_EQ(before, kUsersWindow);
  for (const char* button : {"7 7", "+ +", "5 5", "= ="}) {
    auto target = element(calc, "AXButton", button);
    ASSERT_FALSE(target.empty()) << button;
    auto pressed = session().result("click", helper_test::centreOf(calc, target));
    EXPECT_EQ(pressed.at("op"), "AXPress") << pressed;
    EXPECT_EQ(pressed.at("title"), button) << pressed;
  }
  EXPECT_EQ(textAfterAWhile(calc, shows("12")), "12");
  EXPECT_EQ(frontmost(), before);
}

// GTK 4's scroll bars keep their value in a range inside the bar: the calculator's history,
// grown past its view by sums pressed through accessibility, scrolls up from its end, the view
// moves, and the next scroll reads the value back, while the user's window keeps the focus.
TEST_F(WaylandDesktopCases, TheCalculatorsHistoryScrollsInTheBackground) {
  const char* calc = calculator().bundleId;
  const std::string before = activateUsersWindow();
  ASSERT_EQ(before, kUsersWindow);
  for (const char* digit : {"2", "3", "4", "5", "6"}) {
    for (const std::string& button : {std::string(digit) + " " + digit, std::string("+ +"),
                                      std::string("1 1"), std::string("= =")}) {
      auto target = element(calc, "AXButton", button.c_str());
      ASSERT_FALSE(target.empty()) << button;
      session().result("click", helper_test::centreOf(calc, target));
    }
    const std::string sum = std::to_string(std::stoi(digit) + 1);
    ASSERT_EQ(textAfterAWhile(calc, shows(sum.c_str())), sum);
  }
  // The history lies above the display.
  const auto display = element(calc, "AXTextArea");
  ASSERT_FALSE(display.empty());
  auto at = helper_test::centreOf(calc, display);
  at["y"] = display.at("frame_px").at(1).as_int64() - 20;
  auto scroll = [&](double dy) {
    auto request = at;
    request["dy"] = dy;
    return session().result("scroll", request);
  };

  const auto shown = capture(calc);
  auto up = scroll(-5);
  EXPECT_EQ(up.at("path"), "ax") << up;
  EXPECT_EQ(up.at("op"), "set scrollbar value") << up;
  const double end = up.at("from").to_number<double>();
  EXPECT_GT(end, 0.25) << "the history does not show its end: " << up;
  EXPECT_NEAR(up.at("to").to_number<double>(), end - 0.25, 1e-9) << up;
  std::this_thread::sleep_for(300ms);
  EXPECT_NE(capture(calc).rgba, shown.rgba) << "the history did not move";
  auto down = scroll(2);
  EXPECT_NEAR(down.at("from").to_number<double>(), end - 0.25, 0.01) << down;
  EXPECT_EQ(frontmost(), before);
}

// GTK 3 and Qt 5 measure from their own surfaces: text typed at a point lands there, a click
// puts the caret, and the view scrolls, all through accessibility.
TEST_F(WaylandDesktopCases, EditorsAreTypedIntoAndScrolledInTheBackground) {
  const std::string before = activateUsersWindow();
  ASSERT_EQ(before, kUsersWindow);
  for (const auto* app : {&mousepad(), &featherpad()}) {
    SCOPED_TRACE(app->toolkit);
    auto area = element(app->bundleId, "AXTextArea");
    ASSERT_FALSE(area.empty());
    const auto& frame = area.at("frame_px").as_array();
    const json::object corner{{"bundleId", app->bundleId},
                              {"x", frame[0].as_int64() + 4},
                              {"y", frame[1].as_int64() + 4}};
    auto typed = corner;
    typed["text"] = "AAA";
    auto result = session().result("type", typed);
    EXPECT_EQ(result.at("path"), "ax") << result;
    auto startsTyped = [](const std::string& v) { return v.starts_with("AAAline one"); };
    EXPECT_TRUE(startsTyped(textAfterAWhile(app->bundleId, startsTyped)));

    auto clicked = session().result("click", corner);
    EXPECT_EQ(clicked.at("op"), "caret") << clicked;
    EXPECT_EQ(clicked.at("path"), "ax") << clicked;

    const auto shown = capture(app->bundleId);
    auto scroll = helper_test::centreOf(app->bundleId, area);
    scroll["dy"] = 5;
    auto scrolled = session().result("scroll", scroll);
    EXPECT_EQ(scrolled.at("path"), "ax") << scrolled;
    std::this_thread::sleep_for(300ms);
    EXPECT_NE(capture(app->bundleId).rgba, shown.rgba) << "the view did not move";
  }
  EXPECT_EQ(frontmost(), before);
}

// A menu item of GTK 3 and Qt 5 pressed through accessibility: the editor shows line numbers,
// and neither the focus nor the pointer moves.
TEST_F(WaylandDesktopCases, MenuItemsArePressedInTheBackground) {
  const std::string before = activateUsersWindow();
  ASSERT_EQ(before, kUsersWindow);
  const auto pointer = session().result("cursor_position");
  EXPECT_GT(pointer.at("x").to_number<double>(), 0) << pointer;
  EXPECT_LT(pointer.at("x").to_number<double>(), 1280) << pointer;
  EXPECT_GT(pointer.at("y").to_number<double>(), 0) << pointer;
  EXPECT_LT(pointer.at("y").to_number<double>(), 800) << pointer;
  const struct {
    const helper_test::ToolkitApp* app;
    json::array path;
  } cases[] = {{&mousepad(), {"View", "Line Numbers"}},
               {&featherpad(), {"Options", "Line Numbers"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.app->toolkit);
    const auto shown = capture(c.app->bundleId);
    auto pressed = session().result("menu", {{"bundleId", c.app->bundleId}, {"path", c.path}});
    EXPECT_EQ(pressed.at("path"), "ax") << pressed;
    EXPECT_EQ(pressed.at("op"), "AXPress menu item") << pressed;
    std::this_thread::sleep_for(300ms);
    EXPECT_NE(capture(c.app->bundleId).rgba, shown.rgba) << "no line numbers show";
  }
  EXPECT_EQ(frontmost(), before);
  EXPECT_EQ(session().result("cursor_position"), pointer);
}

// Keys and raw text need the compositor's input, which it gives the focused window only: the
// target gets the focus for the time and the user's window gets it back. The calculator clears,
// takes "12+3" typed at a point outside its display and Return, and shows 15; Right and
// Backspace at the editors' caret (left at the start of their text) take the first typed A away.
TEST_F(WaylandDesktopCases, KeysAndRawTextReachBackgroundWindowsAndTheFocusComesBack) {
  const char* calc = calculator().bundleId;
  const std::string before = activateUsersWindow();
  ASSERT_EQ(before, kUsersWindow);
  session().result("key", {{"bundleId", calc}, {"combo", "escape"}});
  EXPECT_EQ(frontmost(), before);
  EXPECT_EQ(textAfterAWhile(calc, shows("")), "");
  auto typed = session().result("type", {{"bundleId", calc}, {"text", "12+3"}, {"x", 8}, {"y", 8}});
  EXPECT_EQ(typed.at("path"), "cgevent") << typed;
  EXPECT_EQ(frontmost(), before);
  EXPECT_EQ(textAfterAWhile(calc, shows("12+3")), "12+3");
  session().result("key", {{"bundleId", calc}, {"combo", "return"}});
  EXPECT_EQ(textAfterAWhile(calc, shows("15")), "15");
  EXPECT_EQ(frontmost(), before);

  for (const auto* app : {&mousepad(), &featherpad()}) {
    SCOPED_TRACE(app->toolkit);
    for (const char* combo : {"right", "backspace"}) {
      auto pressed = session().result("key", {{"bundleId", app->bundleId}, {"combo", combo}});
      EXPECT_EQ(pressed.at("unverified"), true) << pressed;
    }
    auto startsWithTwo = [](const std::string& v) { return v.starts_with("AAline one"); };
    EXPECT_TRUE(startsWithTwo(textAfterAWhile(app->bundleId, startsWithTwo)));
    EXPECT_EQ(frontmost(), before);
  }
}

}  // namespace
