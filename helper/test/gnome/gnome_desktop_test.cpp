// The GNOME backend's own cases through the built helper, on a headless GNOME Shell with GTK 4,
// GTK 3 and Qt 5 applications running natively on Wayland while the user works in another
// window, after the cases every Wayland desktop runs (helper/test/wayland/desktop_cases.cpp).
// The cases run in order and share the session.
#include <gtest/gtest.h>
#include <signal.h>

#include <boost/json.hpp>
#include <chrono>
#include <functional>
#include <thread>

#include "helper/platform/gnome/extension_install.h"
#include "helper/platform/gnome/session_bus.h"
#include "helper/test/gnome/app_reader.h"
#include "helper/test/gnome/gnome_session.h"
#include "helper/test/wayland/wayland_desktop_test.h"

namespace helper_test {

std::unique_ptr<WaylandSession> startSessionUnderTest(std::string& whyNot) {
  return GnomeSession::start(whyNot);
}

}  // namespace helper_test

namespace {

namespace json = boost::json;
using namespace std::chrono_literals;

using GnomeDesktopTest = helper_test::DesktopTestOf<helper_test::GnomeSession>;

TEST_F(GnomeDesktopTest, PermissionsInstalledTheShellExtension) {
  EXPECT_TRUE(platform::gnome::shellExtensionInstalled(desktop().dataHome()));
}

TEST_F(GnomeDesktopTest, WindowBoundsAreTheShellsFrames) {
  for (const auto& app : helper_test::toolkitApps()) {
    SCOPED_TRACE(app.toolkit);
    auto first = windowsOf(app.bundleId);
    ASSERT_EQ(first.size(), 1u);
    // The frame as the shell has it, without client-side shadows.
    const auto shell = desktop().window(first[0].at("window_id").to_number<std::uint64_t>());
    const auto& bounds = first[0].at("bounds");
    EXPECT_EQ(bounds.at("x").to_number<double>(), shell.frame.x) << bounds;
    EXPECT_EQ(bounds.at("y").to_number<double>(), shell.frame.y) << bounds;
    EXPECT_EQ(bounds.at("w").to_number<double>(), shell.frame.width) << bounds;
    EXPECT_EQ(bounds.at("h").to_number<double>(), shell.frame.height) << bounds;
  }
}

// A drag needs the compositor's pointer, which the focus is lent for: pressed in the middle
// of an editor's first line and released two lines below, it selects what lies between, and the
// user's window has the focus again. Qt 5 draws its own title bar: its text lies where
// ax_summary says only if its frames are placed from its content's corner.
TEST_F(GnomeDesktopTest, DragsSelectTextInABackgroundEditorAndTheFocusComesBack) {
  std::string lines;
  for (const char* word : {"alpha ", "bravo ", "charlie ", "delta "}) {
    for (int i = 0; i < 30; ++i) lines += word;
    lines += "\n";
  }
  for (const auto* app : {&mousepad(), &featherpad()}) {
    SCOPED_TRACE(app->toolkit);
    const std::string before = activateUsersWindow();
    ASSERT_EQ(before, kUsersWindow);
    const pid_t pid = pidOf(*app);
    ASSERT_TRUE(helper_test::setShownText(pid, lines));
    auto area = element(app->bundleId, "AXTextArea");
    ASSERT_FALSE(area.empty());
    const auto& frame = area.at("frame_px").as_array();
    const auto x = frame[0].as_int64() + frame[2].as_int64() / 2;
    const auto y = frame[1].as_int64() + 6;
    auto dragged = session().result(
        "drag", {{"bundleId", app->bundleId}, {"x", x}, {"y", y}, {"to_x", x}, {"to_y", y + 40}});
    EXPECT_EQ(dragged.at("op"), "drag") << dragged;
    EXPECT_EQ(dragged.at("unverified"), true) << dragged;
    std::string selected;
    for (int attempt = 0; attempt < 30 && selected.empty(); ++attempt) {
      selected = helper_test::selectedText(pid);
      if (selected.empty()) std::this_thread::sleep_for(100ms);
    }
    // From inside the first line across the second.
    EXPECT_FALSE(selected.empty());
    EXPECT_LT(lines.find(selected), lines.find('\n')) << selected;
    EXPECT_NE(selected.find("\nbravo"), std::string::npos) << selected;
    EXPECT_EQ(frontmost(), before);
  }
}

// Display-level input through Mutter's remote desktop reaches the window in front: a click on
// the calculator's 7, then keys and typed text, and it shows 15.
TEST_F(GnomeDesktopTest, DisplayClicksKeysAndTextReachTheWindowInFront) {
  const char* calc = calculator().bundleId;
  ASSERT_EQ(bringToFront(calc), calc);
  session().result("display_key", {{"combo", "escape"}});
  EXPECT_EQ(textAfterAWhile(calc, shows("")), "");

  const auto bounds = windowsOf(calc).at(0).at("bounds").as_object();
  const auto local = helper_test::centreOf(calc, element(calc, "AXButton", "7 7"));
  const json::object at{{"x", bounds.at("x").as_int64() + local.at("x").as_int64()},
                        {"y", bounds.at("y").as_int64() + local.at("y").as_int64()}};
  auto clicked = session().result("display_click", at);
  EXPECT_EQ(clicked.at("ok"), true) << clicked;
  EXPECT_EQ(session().result("cursor_position"), at);
  EXPECT_EQ(textAfterAWhile(calc, shows("7")), "7");

  auto typed = session().result("display_type", {{"text", "+8"}});
  EXPECT_EQ(typed.at("ok"), true) << typed;
  EXPECT_EQ(textAfterAWhile(calc, shows("7+8")), "7+8");
  session().result("display_key", {{"combo", "return"}});
  EXPECT_EQ(textAfterAWhile(calc, shows("15")), "15");
}

// open_app launches an application from its desktop entry natively on Wayland, and reopens a
// running one instead of starting it again.
TEST_F(GnomeDesktopTest, OpenAppLaunchesNativelyAndReopensARunningApplication) {
  const pid_t pid = openAppThenReopenARunningOne();
  bool native = false;
  for (const auto& w : platform::gnome::shellWindows(desktop().bus())) {
    if (static_cast<pid_t>(w.pid) == pid) native = native || w.wayland;
  }
  EXPECT_TRUE(native) << "galculator runs through XWayland";
  // The helper launched it for the user: the test ends it, by its pid.
  if (pid > 0) ::kill(pid, SIGTERM);
}

TEST_F(GnomeDesktopTest, TheClipboardIsWrittenAndReadBack) {
  const auto before = session().result("read_clipboard");
  auto written = session().result("write_clipboard", {{"text", "from the helper"}});
  EXPECT_EQ(written.at("ok"), true) << written;
  auto read = session().result("read_clipboard");
  EXPECT_EQ(read.at("text"), "from the helper") << read;
  EXPECT_GT(read.at("changeCount").as_int64(), before.at("changeCount").as_int64()) << read;
}

TEST_F(GnomeDesktopTest, TheCalculatorsDisplayTakesTheCaretAndTextAtAPoint) {
  clickAndTypeAtTheEndOfTheCalculatorsDisplay();
}

// The shell's D-Bus interface for extensions, to turn the helper's off and on again in the
// running shell as a user's extension manager does.
void setExtensionEnabled(GDBusConnection* bus, bool enabled) {
  platform::gnome::call(bus, "org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell.Extensions",
                        enabled ? "EnableExtension" : "DisableExtension",
                        g_variant_new("(s)", "cu-helper@velto"), "(b)");
}

bool waitForExtension(GDBusConnection* bus, bool loaded) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (platform::gnome::shellExtensionLoaded(bus) == loaded) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

// Without the extension the commands that need it say how to set the helper up, and
// `permissions` reports what is missing.
TEST_F(GnomeDesktopTest, WithoutTheExtensionCommandsSayHowToSetItUp) {
  setExtensionEnabled(desktop().bus(), false);
  ASSERT_TRUE(waitForExtension(desktop().bus(), false));
  for (const char* cmd : {"frontmost", "list_apps", "capture_display", "cursor_position"}) {
    SCOPED_TRACE(cmd);
    auto ran = session().run(cmd);
    auto reply = json::parse(ran.out).as_object();
    EXPECT_EQ(reply.at("ok"), false) << ran.out;
    EXPECT_NE(std::string(reply.at("error").as_string())
                  .find("run `permissions` with \"prompt\": true, then log out and in again"),
              std::string::npos)
        << ran.out;
  }
  auto asked = session().result("permissions");
  EXPECT_EQ(asked.at("accessibility"), false) << asked;
  EXPECT_EQ(asked.at("screen_recording"), false) << asked;

  setExtensionEnabled(desktop().bus(), true);
  ASSERT_TRUE(waitForExtension(desktop().bus(), true));
  EXPECT_EQ(windowsOf(calculator().bundleId).size(), 1u);
}

}  // namespace
