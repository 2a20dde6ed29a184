// A suite that drives one of Debian's applications, launched by "open_app", while it is in the
// background: the pointer parked away from it and the probe the active window.
#pragma once

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "helper/test/desktop/desktop_test.h"

namespace helper_test {

using boost::json::object;

// Where the pointer waits while the applications are driven: the screen's bottom-right corner,
// which openbox leaves free (it places windows from the top left).
constexpr std::int64_t kParkX = 1275;
constexpr std::int64_t kParkY = 795;

// The document the editors open: short first lines to aim at, then enough rows to scroll.
inline std::string documentText() {
  std::string text = "line one\nline two\nline three\n";
  for (int row = 1; row <= 300; ++row) text += "row " + std::to_string(row) + "\n";
  return text;
}

struct ToolkitApp {
  const char* toolkit;   // for the test's name
  const char* bundleId;  // the desktop id the session's entry takes over
  const char* name;
  const char* wmClass;
  // The Exec line; "{dir}" stands for the session's folder.
  const char* exec;
  // Whether a sent press always leaves the active window as it is (Qt may still activate its
  // window on one when the machine is busy).
  bool pressesKeepTheActiveWindow = true;
};

inline void PrintTo(const ToolkitApp& app, std::ostream* out) {
  *out << app.toolkit;
}

// Runs `calls`, lines of Python with `x` (libX11) and `d` (its display) at hand and the window
// as `w`, as another client of the display.
inline void asOtherClient(const DesktopSession& session, std::int64_t window,
                          const std::string& calls, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {"/usr/bin/python3", "-c",
                                   "import ctypes, sys\n"
                                   "x = ctypes.CDLL('libX11.so.6')\n"
                                   "x.XOpenDisplay.restype = ctypes.c_void_p\n"
                                   "d = ctypes.c_void_p(x.XOpenDisplay(None))\n"
                                   "w = ctypes.c_ulong(int(sys.argv[1]))\n" +
                                       calls + "x.XSync(d, 0)\n",
                                   std::to_string(window)};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const auto done = testing_support::runProcess(
      argv, {.input = {}, .env = session.environment(), .timeout = 10s});
  EXPECT_EQ(done.exitCode, 0) << done.err;
}

// Moves a client window as another client may (the window manager carries the request out).
inline void moveWindow(const DesktopSession& session, std::int64_t window, std::int64_t x,
                       std::int64_t y) {
  asOtherClient(session, window, "x.XMoveWindow(d, w, int(sys.argv[2]), int(sys.argv[3]))\n",
                {std::to_string(x), std::to_string(y)});
}

// Asks the window manager to minimize a client window, as its title bar's button does.
inline void minimizeWindow(const DesktopSession& session, std::int64_t window) {
  asOtherClient(session, window, "x.XIconifyWindow(d, w, 0)\n", {});
}

inline std::string expand(std::string text, const std::string& dir) {
  for (auto at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}")) {
    text.replace(at, 5, dir);
  }
  return text;
}

// One application of the session, launched by the helper and driven while in the background.
class BackgroundAppTest : public DesktopTest {
 protected:
  void install(const ToolkitApp& app) {
    app_ = &app;
    const auto dir = session().folder().string();
    std::ofstream(session().folder() / "document.txt") << documentText();
    std::ofstream(session().folder() / "page.html")
        << "<!doctype html><title>Velto page</title><textarea rows=12 cols=40>" << documentText()
        << "</textarea><p><button onclick=\"document.title='pressed'\">"
        << "Press me</button>";
    session().addDesktopEntry(app.bundleId, app.name, expand(app.exec, dir), app.wmClass);
  }

  // Launches the application through the helper and waits until its window shows `role`.
  object launch(const char* role) {
    auto opened = session().reply("open_app", {{"bundleId", app_->bundleId}});
    EXPECT_EQ(opened.at("ok"), true) << opened;
    return waitForElement(role, 30s);
  }

  // The first element of the application's summary with `role` (and `title`, when given),
  // waiting up to `limit` for it.
  object waitForElement(const char* role, std::chrono::seconds limit, const char* title = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    object last;
    do {
      last = session().reply("ax_summary", {{"bundleId", app_->bundleId}});
      if (const auto* found = last.if_contains("result")) {
        for (const auto& element : found->at("elements").as_array()) {
          if (element.at("role") == role && (!title || element.at("title") == title)) {
            return element.as_object();
          }
        }
      }
      std::this_thread::sleep_for(300ms);
    } while (std::chrono::steady_clock::now() < deadline);
    ADD_FAILURE() << app_->toolkit << ": no " << role << " in " << last;
    return {};
  }

  // The text of the application's text area as the summary shows it.
  std::string textValue() {
    auto element = waitForElement("AXTextArea", 5s);
    const auto* value = element.if_contains("value");
    return value ? std::string(value->as_string()) : std::string();
  }

  // Expects the text area's text to start with `prefix` within three seconds.
  void expectTextStartingWith(const std::string& prefix) {
    std::string text = textValue();
    for (int attempt = 0; attempt < 30 && !text.starts_with(prefix); ++attempt) {
      std::this_thread::sleep_for(100ms);
      text = textValue();
    }
    EXPECT_TRUE(text.starts_with(prefix)) << app_->toolkit << ": " << text;
  }

  // Parks the pointer and makes the probe the active application, as a user working there.
  std::string parkElsewhere() {
    result("open_app", {{"bundleId", DesktopSession::kProbeBundleId}, {"activates", true}});
    result("display_move", {{"x", kParkX}, {"y", kParkY}});
    for (int attempt = 0; attempt < 50; ++attempt) {
      auto front = result("frontmost");
      if (front.at("bundleId") == DesktopSession::kProbeBundleId) break;
      std::this_thread::sleep_for(100ms);
    }
    return state();
  }

  // What must not change while the application is driven: the pointer and the active window.
  std::string state() {
    auto pointer = result("cursor_position");
    return boost::json::serialize(object{{"x", pointer.at("x")},
                                         {"y", pointer.at("y")},
                                         {"frontmost", result("frontmost").at("bundleId")}});
  }

  object args(object extra) const {
    extra["bundleId"] = app_->bundleId;
    return extra;
  }

  const ToolkitApp* app_ = nullptr;
};

}  // namespace helper_test
