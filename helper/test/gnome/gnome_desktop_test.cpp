// The helper's GNOME backend through the built helper, on a headless GNOME Shell with GTK 4,
// GTK 3 and Qt 5 applications running natively on Wayland while the user works in another
// window. The cases run in order and share the session.
#include <gtest/gtest.h>
#include <signal.h>

#include <boost/json.hpp>
#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "helper/platform/gnome/extension_install.h"
#include "helper/platform/gnome/session_bus.h"
#include "helper/test/capture_support.h"
#include "helper/test/gnome/app_reader.h"
#include "helper/test/gnome/gnome_session.h"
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
      {"GTK 4", "org.gnome.Calculator", {"gnome-calculator"}, {"GDK_BACKEND=wayland"}},
      {"GTK 3", "org.xfce.mousepad", {"mousepad", "{doc}"}, {"GDK_BACKEND=wayland"}},
      {"Qt 5",
       "featherpad",
       {"featherpad", "{doc}"},
       {"QT_QPA_PLATFORM=wayland", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"}},
  };
  return all;
}

const char* const kCalculator = "org.gnome.Calculator";
const ToolkitApp& mousepad() {
  return apps()[1];
}
const ToolkitApp& featherpad() {
  return apps()[2];
}

// The window the user works in while the helper acts on the others.
constexpr const char* kUsersWindow = "zenity";

class GnomeDesktopTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    session_ = helper_test::GnomeSession::start(whyNot_).release();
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
      pids_.push_back(static_cast<pid_t>(session_->launchApp(argv, app.bundleId, app.env).pid));
    }
    session_->launchApp({"zenity", "--info", "--text=the user's window"}, kUsersWindow,
                        {"GDK_BACKEND=wayland"});
  }
  static void TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
  }
  void SetUp() override {
    if (!session_) GTEST_SKIP() << whyNot_;
  }

  static helper_test::GnomeSession& session() { return *session_; }

  // The application's windows once it has one.
  static json::array windowsOf(const char* bundleId) {
    json::array windows;
    for (int attempt = 0; attempt < 100 && windows.empty(); ++attempt) {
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
    session().result("bring_to_space", {{"bundleId", kUsersWindow}});
    for (int attempt = 0; attempt < 50 && frontmost() != kUsersWindow; ++attempt) {
      std::this_thread::sleep_for(100ms);
    }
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

  static platform::Image capture(const char* bundleId) {
    return helper_test::decodeReplyImage(
        session().result("capture_window", {{"bundleId", bundleId}}));
  }

  static inline helper_test::GnomeSession* session_ = nullptr;
  static inline std::string whyNot_;
  static inline std::vector<pid_t> pids_;
};

TEST_F(GnomeDesktopTest, PermissionsReportTheLoadedExtensionAndWorkingCapture) {
  const auto folder = platform::gnome::shellExtensionFolder(session().dataHome());
  std::filesystem::remove_all(folder);
  // The running shell still has the extension, but capture would end at the next login.
  auto asked = session().result("permissions");
  EXPECT_EQ(asked.at("accessibility"), true) << asked;
  EXPECT_EQ(asked.at("screen_recording"), false) << asked;
  EXPECT_FALSE(std::filesystem::exists(folder)) << "without \"prompt\" nothing is installed";

  auto granted = session().result("permissions", {{"prompt", true}});
  EXPECT_EQ(granted.at("accessibility"), true) << granted;
  EXPECT_EQ(granted.at("screen_recording"), true) << granted;
  EXPECT_TRUE(platform::gnome::shellExtensionInstalled(session().dataHome()));
}

TEST_F(GnomeDesktopTest, ListsEveryToolkitsApplicationAndWindowWithStableIdsAndFrames) {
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
    // The frame as the shell has it, without client-side shadows.
    const auto shell = session().window(first[0].at("window_id").to_number<std::uint64_t>());
    const auto& bounds = first[0].at("bounds");
    EXPECT_EQ(bounds.at("x").to_number<double>(), shell.frame.x) << bounds;
    EXPECT_EQ(bounds.at("y").to_number<double>(), shell.frame.y) << bounds;
    EXPECT_EQ(bounds.at("w").to_number<double>(), shell.frame.width) << bounds;
    EXPECT_EQ(bounds.at("h").to_number<double>(), shell.frame.height) << bounds;
    EXPECT_FALSE(first[0].at("title").as_string().empty());
  }
}

// Every element of each toolkit's summary lies inside its window, in window-local pixels.
TEST_F(GnomeDesktopTest, SummariesGiveWindowLocalFrames) {
  for (const auto& app : apps()) {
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

TEST_F(GnomeDesktopTest, CapturesEveryWindowWholeWhileCoveredWithoutMovingTheFocus) {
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

TEST_F(GnomeDesktopTest, CapturesTheDisplay) {
  auto shot = session().result("capture_display");
  ASSERT_TRUE(shot.contains("png_base64")) << shot;
  auto image = helper_test::decodeReplyImage(shot);
  EXPECT_EQ(image.width, 1280u);
  EXPECT_EQ(image.height, 800u);
}

// GTK 4: its buttons pressed through accessibility while the user's window keeps the focus.
TEST_F(GnomeDesktopTest, TheCalculatorIsPressedInTheBackground) {
  const std::string before = activateUsersWindow();
  ASSERT_EQ(before, kUsersWindow);
  for (const char* button : {"7 7", "+ +", "5 5", "= ="}) {
    auto target = element(kCalculator, "AXButton", button);
    ASSERT_FALSE(target.empty()) << button;
    auto pressed = session().result("click", helper_test::centreOf(kCalculator, target));
    EXPECT_EQ(pressed.at("op"), "AXPress") << pressed;
    EXPECT_EQ(pressed.at("title"), button) << pressed;
  }
  auto twelve = [](const std::string& value) { return value == "12"; };
  EXPECT_EQ(textAfterAWhile(kCalculator, twelve), "12");
  EXPECT_EQ(frontmost(), before);
}

// GTK 3 and Qt 5 measure from their own surfaces: text typed at a point lands there, a click
// puts the caret, and the view scrolls, all through accessibility.
TEST_F(GnomeDesktopTest, EditorsAreTypedIntoAndScrolledInTheBackground) {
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
TEST_F(GnomeDesktopTest, MenuItemsArePressedInTheBackground) {
  const std::string before = activateUsersWindow();
  ASSERT_EQ(before, kUsersWindow);
  const auto pointer = session().result("cursor_position");
  const struct {
    const ToolkitApp* app;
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

// Keys and raw text need the compositor's input, which Mutter gives the focused window only: the
// target gets the focus for the time and the user's window gets it back. The calculator clears,
// takes "12+3" typed at a point outside its display and Return, and shows 15; Right and
// Backspace at the editors' caret (left at the start of their text) take the first typed A away.
TEST_F(GnomeDesktopTest, KeysAndRawTextReachBackgroundWindowsAndTheFocusComesBack) {
  const std::string before = activateUsersWindow();
  ASSERT_EQ(before, kUsersWindow);
  auto shows = [](const char* text) {
    return [text](const std::string& value) { return value == text; };
  };
  session().result("key", {{"bundleId", kCalculator}, {"combo", "escape"}});
  EXPECT_EQ(frontmost(), before);
  EXPECT_EQ(textAfterAWhile(kCalculator, shows("")), "");
  auto typed =
      session().result("type", {{"bundleId", kCalculator}, {"text", "12+3"}, {"x", 8}, {"y", 8}});
  EXPECT_EQ(typed.at("path"), "cgevent") << typed;
  EXPECT_EQ(frontmost(), before);
  EXPECT_EQ(textAfterAWhile(kCalculator, shows("12+3")), "12+3");
  session().result("key", {{"bundleId", kCalculator}, {"combo", "return"}});
  EXPECT_EQ(textAfterAWhile(kCalculator, shows("15")), "15");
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
    const pid_t pid = pids_[static_cast<std::size_t>(app - apps().data())];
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
  session().result("bring_to_space", {{"bundleId", kCalculator}});
  for (int attempt = 0; attempt < 50 && frontmost() != kCalculator; ++attempt) {
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_EQ(frontmost(), kCalculator);
  auto shows = [](const char* text) {
    return [text](const std::string& value) { return value == text; };
  };
  session().result("display_key", {{"combo", "escape"}});
  EXPECT_EQ(textAfterAWhile(kCalculator, shows("")), "");

  const auto bounds = windowsOf(kCalculator).at(0).at("bounds").as_object();
  const auto local = helper_test::centreOf(kCalculator, element(kCalculator, "AXButton", "7 7"));
  const json::object at{{"x", bounds.at("x").as_int64() + local.at("x").as_int64()},
                        {"y", bounds.at("y").as_int64() + local.at("y").as_int64()}};
  auto clicked = session().result("display_click", at);
  EXPECT_EQ(clicked.at("ok"), true) << clicked;
  EXPECT_EQ(session().result("cursor_position"), at);
  EXPECT_EQ(textAfterAWhile(kCalculator, shows("7")), "7");

  auto typed = session().result("display_type", {{"text", "+8"}});
  EXPECT_EQ(typed.at("ok"), true) << typed;
  EXPECT_EQ(textAfterAWhile(kCalculator, shows("7+8")), "7+8");
  session().result("display_key", {{"combo", "return"}});
  EXPECT_EQ(textAfterAWhile(kCalculator, shows("15")), "15");
}

// open_app launches an application from its desktop entry natively on Wayland, and reopens a
// running one instead of starting it again.
TEST_F(GnomeDesktopTest, OpenAppLaunchesNativelyAndReopensARunningApplication) {
  auto launched = session().result("open_app", {{"app", "galculator"}});
  EXPECT_EQ(launched.at("was_running"), false) << launched;
  ASSERT_FALSE(launched.at("windows").as_array().empty()) << launched;
  pid_t pid = 0;
  bool native = false;
  for (const auto& w : platform::gnome::shellWindows(session().bus())) {
    if (w.wmClass == "galculator" || w.appId == "galculator") {
      pid = static_cast<pid_t>(w.pid);
      native = w.wayland;
    }
  }
  EXPECT_GT(pid, 0);
  EXPECT_TRUE(native) << "galculator runs through XWayland";
  auto reopened = session().result("open_app", {{"app", "org.gnome.Calculator"}});
  EXPECT_EQ(reopened.at("was_running"), true) << reopened;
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
  setExtensionEnabled(session().bus(), false);
  ASSERT_TRUE(waitForExtension(session().bus(), false));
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

  setExtensionEnabled(session().bus(), true);
  ASSERT_TRUE(waitForExtension(session().bus(), true));
  EXPECT_EQ(windowsOf(kCalculator).size(), 1u);
}

}  // namespace
