// The helper's KDE Plasma backend through the built helper, on a headless KWin with GTK 4,
// GTK 3 and Qt 5 applications running natively on Wayland. The cases run in order: the first
// does the set-up the way a user does, with `permissions` and "prompt".
#include <gtest/gtest.h>
#include <signal.h>

#include <boost/json.hpp>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include "helper/test/capture_support.h"
#include "helper/test/desktop/kwin_session.h"
#include "helper/test/summary_queries.h"

namespace {

namespace json = boost::json;
using namespace std::chrono_literals;

struct ToolkitApp {
  const char* toolkit;
  const char* bundleId;
  std::vector<std::string> argv;  // "{doc}" stands for a long document of its own
  std::vector<std::string> env;
};

const std::vector<ToolkitApp>& apps() {
  static const std::vector<ToolkitApp> all = {
      {"GTK 4", "org.gnome.Calculator", {"gnome-calculator"}, {}},
      {"GTK 3", "org.xfce.mousepad", {"mousepad", "{doc}"}, {"GDK_BACKEND=wayland"}},
      {"Qt 5",
       "featherpad",
       {"featherpad", "{doc}"},
       {"QT_QPA_PLATFORM=wayland", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"}},
  };
  return all;
}

// The editors, each with its document.
const ToolkitApp& mousepad() {
  return apps()[1];
}
const ToolkitApp& featherpad() {
  return apps()[2];
}

// The window the user works in while the helper acts on the others.
constexpr const char* kUsersWindow = "zenity";

class KdeDesktopTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    session_ = helper_test::KWinSession::start(whyNot_).release();
    if (!session_) return;
    for (const auto& app : apps()) {
      auto argv = app.argv;
      for (auto& word : argv) {
        if (word != "{doc}") continue;
        word = (session_->folder() / (std::string(app.bundleId) + ".txt")).string();
        std::ofstream document(word);
        document << "line one\n";
        for (int line = 2; line <= 300; ++line) document << "line " << line << "\n";
      }
      pids_.push_back(session_->launch(argv, app.bundleId, app.env));
    }
    session_->launch({"zenity", "--info", "--text=the user's window"}, kUsersWindow,
                     {"GDK_BACKEND=wayland"});
  }
  static void TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
  }
  void SetUp() override {
    if (!session_) GTEST_SKIP() << whyNot_;
  }

  static helper_test::KWinSession& session() { return *session_; }

  // The application's windows once it has one.
  static json::array windowsOf(const char* bundleId) {
    json::array windows;
    for (int attempt = 0; attempt < 150 && windows.empty(); ++attempt) {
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

  // The user's window made active, as before every case that acts on the others; its name.
  static std::string activateUsersWindow() {
    windowsOf(kUsersWindow);
    session().result("bring_to_space", {{"bundleId", kUsersWindow}});
    return frontmost();
  }

  static helper_test::Ask ask() {
    return [](const std::string& cmd, const json::object& args) {
      return session().result(cmd, args);
    };
  }

  static json::object element(const char* bundleId, const char* role, const char* title = "") {
    return helper_test::summaryElement(ask(), bundleId, role, title);
  }

  static std::string textAfterAWhile(const char* bundleId,
                                     const std::function<bool(const std::string&)>& accept) {
    return helper_test::textAreaAfterAWhile(ask(), bundleId, accept);
  }

  static std::string frontmost() { return helper_test::frontmostBundle(ask()); }

  static inline helper_test::KWinSession* session_ = nullptr;
  static inline std::string whyNot_;
  static inline std::vector<pid_t> pids_;
};

TEST_F(KdeDesktopTest, PermissionsWithPromptInstallsTheDesktopFileThatLetsTheHelperCapture) {
  for (const auto& app : apps()) ASSERT_FALSE(windowsOf(app.bundleId).empty()) << app.toolkit;
  const auto file = session().folder() / "share/applications/velto-cu-helper.desktop";

  auto asked = session().result("permissions");
  EXPECT_EQ(asked.at("screen_recording"), false) << asked;
  EXPECT_FALSE(std::filesystem::exists(file)) << "without \"prompt\" nothing is installed";

  auto granted = session().result("permissions", {{"prompt", true}});
  EXPECT_EQ(granted.at("screen_recording"), true) << granted;
  std::ifstream in(file);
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

TEST_F(KdeDesktopTest, ListsEveryToolkitsApplicationAndWindowWithStableNumbers) {
  auto listed = session().result("list_apps");
  std::set<std::int64_t> runningPids;
  for (const auto& app : listed.at("apps").as_array()) {
    if (app.at("running").as_bool()) runningPids.insert(app.at("pid").as_int64());
  }
  for (std::size_t i = 0; i < apps().size(); ++i) {
    SCOPED_TRACE(apps()[i].toolkit);
    EXPECT_TRUE(runningPids.contains(pids_[i])) << listed;
    auto first = windowsOf(apps()[i].bundleId);
    auto again = windowsOf(apps()[i].bundleId);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(first[0].at("window_id"), again[0].at("window_id"));
    const auto& bounds = first[0].at("bounds");
    EXPECT_GT(bounds.at("w").as_int64(), 100) << bounds;
    EXPECT_GT(bounds.at("h").as_int64(), 100) << bounds;
    EXPECT_FALSE(first[0].at("title").as_string().empty());
  }
}

TEST_F(KdeDesktopTest, CapturesEveryWindowWholeWhileCoveredWithoutMovingTheFocus) {
  const std::string before = activateUsersWindow();
  ASSERT_EQ(before, kUsersWindow);
  for (const auto& app : apps()) {
    SCOPED_TRACE(app.toolkit);
    auto window = windowsOf(app.bundleId).at(0).as_object();
    auto shot = session().result(
        "capture_window", {{"bundleId", app.bundleId}, {"window_id", window.at("window_id")}});
    ASSERT_TRUE(shot.contains("png_base64")) << shot;
    auto image = helper_test::decodeReplyImage(shot);
    EXPECT_EQ(static_cast<std::int64_t>(image.width), window.at("bounds").at("w").as_int64());
    EXPECT_EQ(static_cast<std::int64_t>(image.height), window.at("bounds").at("h").as_int64());
    // A picture of the window itself: more than one colour.
    std::set<std::uint32_t> colours;
    for (std::size_t y = 0; y < image.height; y += 7) {
      for (std::size_t x = 0; x < image.width; x += 7) {
        colours.insert(helper_test::pixelAt(image, x, y));
      }
    }
    EXPECT_GT(colours.size(), 2u);
  }
  EXPECT_EQ(frontmost(), before);
}

TEST_F(KdeDesktopTest, CapturesTheDisplay) {
  auto shot = session().result("capture_display");
  ASSERT_TRUE(shot.contains("png_base64")) << shot;
  auto image = helper_test::decodeReplyImage(shot);
  EXPECT_EQ(image.width, 1280u);
  EXPECT_EQ(image.height, 800u);
}

// GTK 4 on Wayland: its buttons pressed through accessibility, found in window-local pixels,
// while the user's window keeps the focus.
TEST_F(KdeDesktopTest, TheCalculatorIsPressedInTheBackground) {
  const char* calculator = "org.gnome.Calculator";
  const std::string before = activateUsersWindow();
  ASSERT_EQ(before, kUsersWindow);
  for (const char* button : {"7 7", "+ +", "5 5", "= ="}) {
    auto target = element(calculator, "AXButton", button);
    ASSERT_FALSE(target.empty()) << button;
    auto pressed = session().result("click", helper_test::centreOf(calculator, target));
    EXPECT_EQ(pressed.at("op"), "AXPress") << pressed;
    EXPECT_EQ(pressed.at("title"), button) << pressed;
  }
  auto shows = [](const char* text) {
    return [text](const std::string& value) { return value == text; };
  };
  EXPECT_EQ(textAfterAWhile(calculator, shows("12")), "12");

  EXPECT_EQ(frontmost(), before);
}

// GTK 3 and Qt 5 on Wayland measure from their own surfaces: text typed at a point lands there,
// a click puts the caret, and the view scrolls, all through accessibility.
TEST_F(KdeDesktopTest, EditorsAreTypedIntoAndScrolledInTheBackground) {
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

    auto shown = helper_test::decodeReplyImage(
        session().result("capture_window", {{"bundleId", app->bundleId}}));
    auto scroll = helper_test::centreOf(app->bundleId, area);
    scroll["dy"] = 5;
    auto scrolled = session().result("scroll", scroll);
    EXPECT_EQ(scrolled.at("path"), "ax") << scrolled;
    std::this_thread::sleep_for(300ms);
    auto moved = helper_test::decodeReplyImage(
        session().result("capture_window", {{"bundleId", app->bundleId}}));
    EXPECT_NE(shown.rgba, moved.rgba) << "the view did not move";
  }
  EXPECT_EQ(frontmost(), before);
}

// Keys and raw text need the compositor's input, which KWin gives the focused window only: the
// target gets the focus for the time and the user's window gets it back. The calculator clears,
// takes "12+3" typed at a point outside its display and Return, and shows 15; Right and
// Backspace at the editors' caret (left at the start of their text) take the first typed A away.
TEST_F(KdeDesktopTest, KeysAndRawTextReachBackgroundWindowsAndTheFocusComesBack) {
  const std::string before = activateUsersWindow();
  ASSERT_EQ(before, kUsersWindow);
  const char* calculator = "org.gnome.Calculator";
  auto shows = [](const char* text) {
    return [text](const std::string& value) { return value == text; };
  };
  session().result("key", {{"bundleId", calculator}, {"combo", "escape"}});
  EXPECT_EQ(frontmost(), before);
  EXPECT_EQ(textAfterAWhile(calculator, shows("")), "");
  auto typed =
      session().result("type", {{"bundleId", calculator}, {"text", "12+3"}, {"x", 8}, {"y", 8}});
  EXPECT_EQ(typed.at("path"), "cgevent") << typed;
  EXPECT_EQ(frontmost(), before);
  EXPECT_EQ(textAfterAWhile(calculator, shows("12+3")), "12+3");
  session().result("key", {{"bundleId", calculator}, {"combo", "return"}});
  EXPECT_EQ(textAfterAWhile(calculator, shows("15")), "15");
  EXPECT_EQ(frontmost(), before);

  for (const auto* app : {&mousepad(), &featherpad()}) {
    SCOPED_TRACE(app->toolkit);
    for (const char* combo : {"right", "backspace"}) {
      session().result("key", {{"bundleId", app->bundleId}, {"combo", combo}});
    }
    auto startsWithTwo = [](const std::string& v) { return v.starts_with("AAline one"); };
    EXPECT_TRUE(startsWithTwo(textAfterAWhile(app->bundleId, startsWithTwo)));
    EXPECT_EQ(frontmost(), before);
  }
}

// A drag is compositor input too: it selects text in the background editors, whose windows have
// the focus for the time, and the user's window has it again after.
TEST_F(KdeDesktopTest, DragsSelectTextInBackgroundEditorsAndTheFocusComesBack) {
  const std::string before = activateUsersWindow();
  ASSERT_EQ(before, kUsersWindow);
  for (const auto* app : {&mousepad(), &featherpad()}) {
    SCOPED_TRACE(app->toolkit);
    auto area = element(app->bundleId, "AXTextArea");
    ASSERT_FALSE(area.empty());
    const auto& frame = area.at("frame_px").as_array();
    auto capture = [&] {
      return helper_test::decodeReplyImage(
          session().result("capture_window", {{"bundleId", app->bundleId}}));
    };
    const auto shown = capture();
    auto dragged = session().result("drag", {{"bundleId", app->bundleId},
                                             {"x", frame[0].as_int64() + 4},
                                             {"y", frame[1].as_int64() + 8},
                                             {"to_x", frame[0].as_int64() + 200},
                                             {"to_y", frame[1].as_int64() + 60}});
    EXPECT_EQ(dragged.at("op"), "drag") << dragged;
    EXPECT_EQ(frontmost(), before);
    std::this_thread::sleep_for(300ms);
    EXPECT_NE(capture().rgba, shown.rgba) << "no text shows selected";
  }
}

// A menu item of GTK 3 and Qt 5 pressed through accessibility: the editor shows line numbers,
// and neither the focus nor the pointer moves.
TEST_F(KdeDesktopTest, MenuItemsArePressedInTheBackground) {
  const std::string before = activateUsersWindow();
  ASSERT_EQ(before, kUsersWindow);
  const auto pointer = session().result("cursor_position");
  EXPECT_GT(pointer.at("x").to_number<double>(), 0) << pointer;
  EXPECT_LT(pointer.at("x").to_number<double>(), 1280) << pointer;
  EXPECT_GT(pointer.at("y").to_number<double>(), 0) << pointer;
  EXPECT_LT(pointer.at("y").to_number<double>(), 800) << pointer;
  const struct {
    const ToolkitApp* app;
    json::array path;
  } cases[] = {{&mousepad(), {"View", "Line Numbers"}},
               {&featherpad(), {"Options", "Line Numbers"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.app->toolkit);
    auto capture = [&] {
      return helper_test::decodeReplyImage(
          session().result("capture_window", {{"bundleId", c.app->bundleId}}));
    };
    const auto shown = capture();
    auto pressed = session().result("menu", {{"bundleId", c.app->bundleId}, {"path", c.path}});
    EXPECT_EQ(pressed.at("path"), "ax") << pressed;
    EXPECT_EQ(pressed.at("op"), "AXPress menu item") << pressed;
    std::this_thread::sleep_for(300ms);
    EXPECT_NE(capture().rgba, shown.rgba) << "no line numbers show";
  }
  EXPECT_EQ(frontmost(), before);
  EXPECT_EQ(session().result("cursor_position"), pointer);
}

// Display-level pointer input through KWin's fake-input protocol reaches the window in front:
// a click on the calculator's 7 once it is in front, the wheel over the editor in front.
TEST_F(KdeDesktopTest, DisplayClicksAndWheelReachTheWindowInFront) {
  const char* calculator = "org.gnome.Calculator";
  session().result("bring_to_space", {{"bundleId", calculator}});
  ASSERT_EQ(frontmost(), calculator);
  const auto bounds = windowsOf(calculator).at(0).at("bounds").as_object();
  auto seven = element(calculator, "AXButton", "7 7");
  ASSERT_FALSE(seven.empty());
  const auto local = helper_test::centreOf(calculator, seven);
  const json::object at{{"x", bounds.at("x").as_int64() + local.at("x").as_int64()},
                        {"y", bounds.at("y").as_int64() + local.at("y").as_int64()}};
  auto clicked = session().result("display_click", at);
  EXPECT_EQ(clicked.at("ok"), true) << clicked;
  EXPECT_EQ(session().result("cursor_position"), at);
  auto endsInSeven = [](const std::string& v) { return v.ends_with("7"); };
  EXPECT_TRUE(endsInSeven(textAfterAWhile(calculator, endsInSeven)));

  const char* editor = mousepad().bundleId;
  session().result("bring_to_space", {{"bundleId", editor}});
  ASSERT_EQ(frontmost(), editor);
  const auto area = element(editor, "AXTextArea");
  ASSERT_FALSE(area.empty());
  const auto editorBounds = windowsOf(editor).at(0).at("bounds").as_object();
  const auto centre = helper_test::centreOf(editor, area);
  auto capture = [&] {
    return helper_test::decodeReplyImage(
        session().result("capture_window", {{"bundleId", editor}}));
  };
  const auto shown = capture();
  auto scrolled = session().result(
      "display_scroll", {{"x", editorBounds.at("x").as_int64() + centre.at("x").as_int64()},
                         {"y", editorBounds.at("y").as_int64() + centre.at("y").as_int64()},
                         {"dy", -10}});
  EXPECT_EQ(scrolled.at("ok"), true) << scrolled;
  std::this_thread::sleep_for(300ms);
  EXPECT_NE(capture().rgba, shown.rgba) << "the view did not move";
}

// Display-level keys and typed text through KWin's fake-input protocol reach the window in
// front: the calculator cleared, "12+3" typed, Return pressed, and it shows 15.
TEST_F(KdeDesktopTest, DisplayKeysAndTextReachTheWindowInFront) {
  const char* calculator = "org.gnome.Calculator";
  session().result("bring_to_space", {{"bundleId", calculator}});
  ASSERT_EQ(frontmost(), calculator);
  auto shows = [](const char* text) {
    return [text](const std::string& value) { return value == text; };
  };
  session().result("display_key", {{"combo", "escape"}});
  EXPECT_EQ(textAfterAWhile(calculator, shows("")), "");
  auto typed = session().result("display_type", {{"text", "12+3"}});
  EXPECT_EQ(typed.at("ok"), true) << typed;
  EXPECT_EQ(textAfterAWhile(calculator, shows("12+3")), "12+3");
  session().result("display_key", {{"combo", "return"}});
  EXPECT_EQ(textAfterAWhile(calculator, shows("15")), "15");
}

// GTK 4 answers no offset at a point on Wayland: a click on the calculator's display puts the
// caret from its characters' extents, and text typed at its end goes in after it through
// EditableText, while the user's window keeps the focus. (It runs after the cases of raw keys
// into the calculator: after text went in this way, raw text typed into the calculator did not
// show in its display.)
TEST_F(KdeDesktopTest, TheCalculatorsDisplayTakesTheCaretAndTextAtAPoint) {
  const char* calculator = "org.gnome.Calculator";
  const std::string before = activateUsersWindow();
  ASSERT_EQ(before, kUsersWindow);
  auto shows = [](const char* text) {
    return [text](const std::string& value) { return value == text; };
  };
  auto display = element(calculator, "AXTextArea");
  ASSERT_FALSE(display.empty());
  const std::string shown = textAfterAWhile(calculator, [](const std::string&) { return true; });
  ASSERT_FALSE(shown.empty());
  const auto& box = display.at("frame_px").as_array();
  const json::object end{{"bundleId", calculator},
                         {"x", box[0].as_int64() + box[2].as_int64() - 4},
                         {"y", box[1].as_int64() + box[3].as_int64() / 2}};
  auto clicked = session().result("click", end);
  EXPECT_EQ(clicked.at("op"), "caret") << clicked;
  EXPECT_EQ(clicked.at("path"), "ax") << clicked;
  auto typed = end;
  typed["text"] = "+3";
  auto result = session().result("type", typed);
  EXPECT_EQ(result.at("path"), "ax") << result;
  const std::string expected = shown + "+3";
  EXPECT_EQ(textAfterAWhile(calculator, shows(expected.c_str())), expected);

  EXPECT_EQ(frontmost(), before);
}

// open_app launches an application from its desktop entry natively on Wayland, and reopens a
// running one instead of starting it again.
TEST_F(KdeDesktopTest, OpenAppLaunchesNativelyAndReopensARunningApplication) {
  auto launched = session().result("open_app", {{"app", "galculator"}});
  EXPECT_EQ(launched.at("was_running"), false) << launched;
  ASSERT_FALSE(launched.at("windows").as_array().empty()) << launched;
  auto apps = session().result("list_apps");
  pid_t pid = 0;
  for (const auto& app : apps.at("apps").as_array()) {
    if (app.at("bundleId") == "galculator" && app.at("running").as_bool()) {
      pid = static_cast<pid_t>(app.at("pid").as_int64());
    }
  }
  EXPECT_GT(pid, 0) << apps;
  auto reopened = session().result("open_app", {{"app", "org.gnome.Calculator"}});
  EXPECT_EQ(reopened.at("was_running"), true) << reopened;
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

}  // namespace
