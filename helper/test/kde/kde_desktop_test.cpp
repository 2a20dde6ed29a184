// The KDE Plasma backend's own cases through the built helper, on a headless KWin with GTK 4,
// GTK 3 and Qt 5 applications running natively on Wayland, after the cases every Wayland
// desktop runs (helper/test/wayland/desktop_cases.cpp). The cases run in order.
#include <gtest/gtest.h>
#include <signal.h>

#include <boost/json.hpp>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "helper/test/capture_support.h"
#include "helper/test/kde/kwin_session.h"
#include "helper/test/wayland/wayland_desktop_test.h"

namespace helper_test {

std::unique_ptr<WaylandSession> startSessionUnderTest(std::string& whyNot) {
  return KWinSession::start(whyNot);
}

}  // namespace helper_test

namespace {

namespace json = boost::json;
using namespace std::chrono_literals;

using KdeDesktopTest = helper_test::DesktopTestOf<helper_test::KWinSession>;

// The desktop file that `permissions` installed names the helper and the interfaces KWin offers
// only to programs it names.
TEST_F(KdeDesktopTest, TheInstalledDesktopFileNamesTheHelperAndItsInterfaces) {
  std::ifstream in(session().helperSetUp());
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("\nExec=" + std::filesystem::canonical(HELPER_PATH).string() + "\n"),
            std::string::npos)
      << text.str();
  EXPECT_NE(text.str().find("\nX-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2\n"),
            std::string::npos)
      << text.str();
  EXPECT_NE(text.str().find("\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n"),
            std::string::npos)
      << text.str();
}

// A drag is compositor input too: it selects text in the background editors, whose windows have
// the focus for the time, and the user's window has it again after. It starts in the middle of
// the first line, clear of the line numbers that the editors show by now.
TEST_F(KdeDesktopTest, DragsSelectTextInBackgroundEditorsAndTheFocusComesBack) {
  const std::string before = activateUsersWindow();
  ASSERT_EQ(before, kUsersWindow);
  for (const auto* app : {&mousepad(), &featherpad()}) {
    SCOPED_TRACE(app->toolkit);
    auto area = element(app->bundleId, "AXTextArea");
    ASSERT_FALSE(area.empty());
    const auto& frame = area.at("frame_px").as_array();
    const auto x = frame[0].as_int64() + frame[2].as_int64() / 2;
    const auto y = frame[1].as_int64() + 8;
    const auto shown = capture(app->bundleId);
    auto dragged = session().result(
        "drag", {{"bundleId", app->bundleId}, {"x", x}, {"y", y}, {"to_x", x}, {"to_y", y + 52}});
    EXPECT_EQ(dragged.at("op"), "drag") << dragged;
    EXPECT_EQ(frontmost(), before);
    std::this_thread::sleep_for(300ms);
    EXPECT_NE(capture(app->bundleId).rgba, shown.rgba) << "no text shows selected";
  }
}

// Display-level pointer input through KWin's fake-input protocol reaches the window in front:
// a click on the calculator's 7 once it is in front, the wheel over the editor in front.
TEST_F(KdeDesktopTest, DisplayClicksAndWheelReachTheWindowInFront) {
  const char* calc = calculator().bundleId;
  ASSERT_EQ(bringToFront(calc), calc);
  const auto bounds = windowsOf(calc).at(0).at("bounds").as_object();
  auto seven = element(calc, "AXButton", "7 7");
  ASSERT_FALSE(seven.empty());
  const auto local = helper_test::centreOf(calc, seven);
  const json::object at{{"x", bounds.at("x").as_int64() + local.at("x").as_int64()},
                        {"y", bounds.at("y").as_int64() + local.at("y").as_int64()}};
  auto clicked = session().result("display_click", at);
  EXPECT_EQ(clicked.at("ok"), true) << clicked;
  EXPECT_EQ(session().result("cursor_position"), at);
  auto endsInSeven = [](const std::string& v) { return v.ends_with("7"); };
  EXPECT_TRUE(endsInSeven(textAfterAWhile(calc, endsInSeven)));

  const char* editor = mousepad().bundleId;
  ASSERT_EQ(bringToFront(editor), editor);
  const auto area = element(editor, "AXTextArea");
  ASSERT_FALSE(area.empty());
  const auto editorBounds = windowsOf(editor).at(0).at("bounds").as_object();
  const auto centre = helper_test::centreOf(editor, area);
  const auto shown = capture(editor);
  auto scrolled = session().result(
      "display_scroll", {{"x", editorBounds.at("x").as_int64() + centre.at("x").as_int64()},
                         {"y", editorBounds.at("y").as_int64() + centre.at("y").as_int64()},
                         {"dy", -10}});
  EXPECT_EQ(scrolled.at("ok"), true) << scrolled;
  std::this_thread::sleep_for(300ms);
  EXPECT_NE(capture(editor).rgba, shown.rgba) << "the view did not move";
}

// Display-level keys and typed text through KWin's fake-input protocol reach the window in
// front: the calculator cleared, "12+3" typed, Return pressed, and it shows 15.
TEST_F(KdeDesktopTest, DisplayKeysAndTextReachTheWindowInFront) {
  const char* calc = calculator().bundleId;
  ASSERT_EQ(bringToFront(calc), calc);
  session().result("display_key", {{"combo", "escape"}});
  EXPECT_EQ(textAfterAWhile(calc, shows("")), "");
  auto typed = session().result("display_type", {{"text", "12+3"}});
  EXPECT_EQ(typed.at("ok"), true) << typed;
  EXPECT_EQ(textAfterAWhile(calc, shows("12+3")), "12+3");
  session().result("display_key", {{"combo", "return"}});
  EXPECT_EQ(textAfterAWhile(calc, shows("15")), "15");
}

// After the cases of raw keys into the calculator: after text went in this way, raw text typed
// into the calculator did not show in its display.
TEST_F(KdeDesktopTest, TheCalculatorsDisplayTakesTheCaretAndTextAtAPoint) {
  clickAndTypeAtTheEndOfTheCalculatorsDisplay();
}

// open_app launches an application from its desktop entry natively on Wayland, and reopens a
// running one instead of starting it again.
TEST_F(KdeDesktopTest, OpenAppLaunchesNativelyAndReopensARunningApplication) {
  const pid_t pid = openAppThenReopenARunningOne();
  // The helper launched it for the user: the test ends it, by its pid.
  if (pid > 0) ::kill(pid, SIGTERM);
}

// The clipboard through KWin's data-control protocol, with no window and no focus: text written
// reads back whole (Unicode too), the change count moves with each change only, the empty
// string is text. A native editor pastes what the helper wrote, and what an editor copies is
// read back. Pasting and copying are keys, which reach the editors with the focus lent.
TEST_F(KdeDesktopTest, TheClipboardIsWrittenAndReadAndSharedWithNativeApplications) {
  const std::string before = activateUsersWindow();
  ASSERT_EQ(before, kUsersWindow);
  const std::string text = "clip é ✓ 日本 🙂";
  auto written = session().result("write_clipboard", {{"text", text}});
  EXPECT_EQ(written.at("ok"), true) << written;
  auto read = session().result("read_clipboard");
  EXPECT_EQ(read,
            (json::object{
                {"text", text}, {"changeCount", written.at("changeCount")}, {"hasText", true}}));
  EXPECT_EQ(session().result("read_clipboard").at("changeCount"), written.at("changeCount"));
  auto empty = session().result("write_clipboard", {{"text", ""}});
  EXPECT_EQ(empty.at("ok"), true) << empty;
  EXPECT_GT(empty.at("changeCount").as_int64(), written.at("changeCount").as_int64());
  EXPECT_EQ(
      session().result("read_clipboard"),
      (json::object{{"text", ""}, {"changeCount", empty.at("changeCount")}, {"hasText", true}}));
  EXPECT_EQ(frontmost(), before);

  const std::string pasted = "pasted ✓";
  session().result("write_clipboard", {{"text", pasted}});
  session().result("key", {{"bundleId", mousepad().bundleId}, {"combo", "ctrl+v"}});
  auto hasPasted = [&](const std::string& v) { return v.find(pasted) != std::string::npos; };
  EXPECT_TRUE(hasPasted(textAfterAWhile(mousepad().bundleId, hasPasted)));
  EXPECT_EQ(frontmost(), before);

  const auto count = session().result("read_clipboard").at("changeCount").as_int64();
  for (const char* combo : {"ctrl+a", "ctrl+c"}) {
    session().result("key", {{"bundleId", featherpad().bundleId}, {"combo", combo}});
  }
  // The summary shortens long values with an ellipsis: the copy is the editor's whole text.
  std::string shown =
      textAfterAWhile(featherpad().bundleId, [](const std::string& v) { return v.ends_with("…"); });
  ASSERT_TRUE(shown.ends_with("…")) << shown;
  shown.resize(shown.size() - std::string("…").size());
  auto isTheDocument = [&](const json::value& text) {
    const std::string_view copy = text.as_string();
    return copy.starts_with(shown) && copy.ends_with("line 300\n");
  };
  json::object copied;
  for (int attempt = 0; attempt < 30; ++attempt) {
    copied = session().result("read_clipboard");
    if (isTheDocument(copied.at("text"))) break;
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(isTheDocument(copied.at("text"))) << copied;
  EXPECT_GT(copied.at("changeCount").as_int64(), count);
  EXPECT_EQ(frontmost(), before);
}

// Display-level keys and typed text through KWin's fake-input protocol reach a Qt 5 window in
// front: its text selected whole and typed over, a line ended, and a capital through Shift.
TEST_F(KdeDesktopTest, DisplayKeysAndTextReachAQtWindowInFront) {
  const char* editor = featherpad().bundleId;
  ASSERT_EQ(bringToFront(editor), editor);
  session().result("display_key", {{"combo", "ctrl+a"}});
  auto typed = session().result("display_type", {{"text", "typed on the display"}});
  EXPECT_EQ(typed.at("ok"), true) << typed;
  for (const char* combo : {"return", "shift+q"}) {
    auto pressed = session().result("display_key", {{"combo", combo}});
    EXPECT_EQ(pressed.at("ok"), true) << pressed;
  }
  EXPECT_EQ(textAfterAWhile(editor, shows("typed on the display\nQ")), "typed on the display\nQ");
}

// An X11 client inside KWin, GTK 4's editor through XWayland: listed with its application,
// captured as the display shows it, and summarised in window-local pixels.
TEST_F(KdeDesktopTest, AnXWaylandWindowIsListedCapturedAndSummarised) {
  if (desktop().xwaylandDisplay().empty()) GTEST_SKIP() << "KWin started no X server";
  const char* editor = "org.gnome.TextEditor";
  const auto document = session().folder() / "xwayland.txt";
  helper_test::writeLongDocument(document);
  const pid_t pid = session().launch({"env", "DISPLAY=" + desktop().xwaylandDisplay(),
                                      "GDK_BACKEND=x11", "gnome-text-editor", document.string()},
                                     editor);

  const auto windows = windowsOf(editor);
  ASSERT_EQ(windows.size(), 1u);
  const auto bounds = windows[0].at("bounds").as_object();
  EXPECT_GT(bounds.at("w").as_int64(), 100) << bounds;
  EXPECT_GT(bounds.at("h").as_int64(), 100) << bounds;
  EXPECT_NE(windows[0].at("title").as_string().find("xwayland.txt"), std::string::npos)
      << windows[0];
  auto listed = session().result("list_apps");
  bool running = false;
  for (const auto& app : listed.at("apps").as_array()) {
    running |= app.at("bundleId") == editor && app.at("running").as_bool() &&
               app.at("pid").as_int64() == pid;
  }
  EXPECT_TRUE(running) << listed;

  ASSERT_EQ(bringToFront(editor), editor);
  const auto picture = capture(editor);
  EXPECT_EQ(static_cast<std::int64_t>(picture.width), bounds.at("w").as_int64());
  EXPECT_EQ(static_cast<std::int64_t>(picture.height), bounds.at("h").as_int64());
  EXPECT_GT(shareShownAsOnTheDisplay(editor), 0.9);

  const auto text = element(editor, "AXTextArea");
  ASSERT_FALSE(text.empty());
  EXPECT_TRUE(text.at("value").as_string().starts_with("line one\nline 2\n")) << text;
  const auto& frame = text.at("frame_px").as_array();
  EXPECT_GE(frame[0].as_int64(), 0) << text;
  EXPECT_GE(frame[1].as_int64(), 0) << text;
  EXPECT_LE(frame[0].as_int64() + frame[2].as_int64(), bounds.at("w").as_int64()) << text;
  EXPECT_LE(frame[1].as_int64() + frame[3].as_int64(), bounds.at("h").as_int64()) << text;
  EXPECT_GT(frame[2].as_int64() * frame[3].as_int64(), 100 * 100) << text;
}

}  // namespace
