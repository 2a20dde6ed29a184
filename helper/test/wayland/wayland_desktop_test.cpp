/*
 * Drives toolkit applications in one shared compositor session and reads their state back through
 * helper commands. startSession fills the static session and pid list, and nearly everything else
 * dereferences that session, so SetUp skips each case when there is none. Windows and focus settle
 * some time after a request, so windowsOf and bringToFront poll, and the larger checks build on
 * them. Element, text and frontmost queries go through the callable from ask, which forwards to
 * the session's result.
 */
#include "helper/test/wayland/wayland_desktop_test.h"

#include <chrono>
#include <thread>

#include "helper/test/capture_support.h"

namespace helper_test {

namespace json = boost::json;
using namespace std::chrono_literals;

void WaylandDesktopTest::startSession() {
  session_ = startSessionUnderTest(whyNot_);
  if (!session_) return;
  for (const auto& app : toolkitApps()) {
    const auto document = session_->folder() / (std::string(app.bundleId) + ".txt");
    writeLongDocument(document);
    // Pids are pushed in the order of toolkitApps(), which pidOf relies on to find them by index.
    pids_.push_back(session_->launch(commandOpening(app, document), app.bundleId, app.waylandEnv));
  }
  session_->launch({"zenity", "--info", "--text=the user's window"}, kUsersWindow,
                   {"GDK_BACKEND=wayland"});
}

void WaylandDesktopTest::endSession() {
  session_.reset();
}

void WaylandDesktopTest::SetUp() {
  // A skip in SetUp also keeps the test body from running, so no case reaches session() with a
  // null pointer.
  if (!session_) GTEST_SKIP() << whyNot_;
}

pid_t WaylandDesktopTest::pidOf(const ToolkitApp& app) {
  // The index is the distance from the first element, so `app` must refer into toolkitApps()
  // itself, not to a copy. For mousepad(), element 1, this reads pids_[1].
  return pids_.at(static_cast<std::size_t>(&app - toolkitApps().data()));
}

json::array WaylandDesktopTest::windowsOf(const char* bundleId) {
  json::array windows;
  // Waits up to 150 pauses of 100 ms, about 15 s plus the commands' own time, and returns an empty
  // array when no window came.
  for (int attempt = 0; attempt < 150 && windows.empty(); ++attempt) {
    // Uses run, not result: an error reply while the application is still starting must lead to
    // another attempt, not to a failed test.
    auto reply = session().run("list_windows", {{"bundleId", bundleId}});
    boost::system::error_code error;
    auto value = json::parse(reply.out, error);
    if (!error && value.is_object() && value.as_object().if_contains("result")) {
      windows = value.at("result").at("windows").as_array();
    }
    if (windows.empty()) std::this_thread::sleep_for(100ms);
  }
  return windows;
}

std::string WaylandDesktopTest::bringToFront(const char* bundleId) {
  // Asked again each second: a window that has only just appeared may not take the focus yet.
  for (int attempt = 0; attempt < 50 && frontmost() != bundleId; ++attempt) {
    // Asks at attempts 0, 10, 20, 30 and 40, and in between only polls the frontmost name.
    if (attempt % 10 == 0) session().result("bring_to_space", {{"bundleId", bundleId}});
    std::this_thread::sleep_for(100ms);
  }
  // After a timeout this is whatever is in front, so callers have to compare the name.
  return frontmost();
}

std::string WaylandDesktopTest::activateUsersWindow() {
  // Called only for its wait: the attempts to take the focus should not run out before the window
  // exists.
  windowsOf(kUsersWindow);
  return bringToFront(kUsersWindow);
}

Ask WaylandDesktopTest::ask() {
  return
      [](const std::string& cmd, const json::object& args) { return session().result(cmd, args); };
}

json::object WaylandDesktopTest::element(const char* bundleId, const char* role,
                                         const char* title) {
  return summaryElement(ask(), bundleId, role, title);
}

std::string WaylandDesktopTest::textAfterAWhile(
    const char* bundleId, const std::function<bool(const std::string&)>& accept) {
  return textAreaAfterAWhile(ask(), bundleId, accept);
}

std::function<bool(const std::string&)> WaylandDesktopTest::shows(const char* text) {
  // Captures the pointer, not the characters, so `text` must outlive the returned predicate.
  return [text](const std::string& value) { return value == text; };
}

std::string WaylandDesktopTest::frontmost() {
  return frontmostBundle(ask());
}

platform::Image WaylandDesktopTest::capture(const char* bundleId) {
  return decodeReplyImage(session().result("capture_window", {{"bundleId", bundleId}}));
}

double WaylandDesktopTest::shareShownAsOnTheDisplay(const char* bundleId) {
  constexpr std::size_t kMargin = 12;
  // Takes the first window; at(0) throws if none appeared in time.
  const auto bounds = windowsOf(bundleId).at(0).at("bounds").as_object();
  const auto x0 = static_cast<std::size_t>(bounds.at("x").to_number<double>());
  const auto y0 = static_cast<std::size_t>(bounds.at("y").to_number<double>());
  const auto window = capture(bundleId);
  const auto display = decodeReplyImage(session().result("capture_display"));
  std::size_t same = 0, compared = 0;
  // The margin is added to y, not subtracted from the unsigned height, which would wrap for a tiny
  // window. A height of 100 compares rows 12 to 87.
  for (std::size_t y = kMargin; y + kMargin < window.height; ++y) {
    for (std::size_t x = kMargin; x + kMargin < window.width; ++x) {
      // Parts of the window beyond the display's edge have no counterpart and count neither way.
      if (x0 + x >= display.width || y0 + y >= display.height) continue;
      ++compared;
      same += pixelAt(window, x, y) == pixelAt(display, x0 + x, y0 + y);
    }
  }
  // With nothing compared the share is 0, so a tiny or off-screen window cannot pass as a match.
  return compared ? static_cast<double>(same) / static_cast<double>(compared) : 0;
}

void WaylandDesktopTest::clickAndTypeAtTheEndOfTheCalculatorsDisplay() {
  const char* calc = calculator().bundleId;
  const std::string before = activateUsersWindow();
  ASSERT_EQ(before, kUsersWindow);
  auto display = element(calc, "AXTextArea");
  ASSERT_FALSE(display.empty());
  // The predicate accepts any text, since this only records what the display shows before typing.
  const std::string shown = textAfterAWhile(calc, [](const std::string&) { return true; });
  ASSERT_FALSE(shown.empty());
  const auto& box = display.at("frame_px").as_array();
  // A point 4 pixels in from the right edge, at half height: a frame of [100, 50, 200, 40] gives
  // (296, 70).
  const json::object end{{"bundleId", calc},
                         {"x", box[0].as_int64() + box[2].as_int64() - 4},
                         {"y", box[1].as_int64() + box[3].as_int64() / 2}};
  auto clicked = session().result("click", end);
  EXPECT_EQ(clicked.at("op"), "caret") << clicked;
  EXPECT_EQ(clicked.at("path"), "ax") << clicked;
  auto typed = end;
  typed["text"] = "+3";
  auto result = session().result("type", typed);
  // "ax" means the text went in through accessibility; key events would report "cgevent".
  EXPECT_EQ(result.at("path"), "ax") << result;
  const std::string expected = shown + "+3";
  EXPECT_EQ(textAfterAWhile(calc, shows(expected.c_str())), expected);
  EXPECT_EQ(frontmost(), before);
}

pid_t WaylandDesktopTest::openAppThenReopenARunningOne() {
  auto launched = session().result("open_app", {{"app", "galculator"}});
  EXPECT_EQ(launched.at("was_running"), false) << launched;
  EXPECT_FALSE(launched.at("windows").as_array().empty()) << launched;
  auto apps = session().result("list_apps");
  // Stays 0 when no running instance is listed, which the check after the loop turns into a
  // failure.
  pid_t pid = 0;
  for (const auto& app : apps.at("apps").as_array()) {
    if (app.at("bundleId") == "galculator" && app.at("running").as_bool()) {
      pid = static_cast<pid_t>(app.at("pid").as_int64());
    }
  }
  EXPECT_GT(pid, 0) << apps;
  auto reopened = session().result("open_app", {{"app", calculator().bundleId}});
  EXPECT_EQ(reopened.at("was_running"), true) << reopened;
  return pid;
}

}  // namespace helper_test
