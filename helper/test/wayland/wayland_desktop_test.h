// The fixture of the Wayland desktop suites: one compositor's session per test executable, with
// Debian's applications of each toolkit running natively on it while the user works in a window
// of their own, and what the cases read of them through the built helper. Each suite defines
// `startSessionUnderTest` for its compositor; desktop_cases.cpp holds the cases every
// compositor runs.
#pragma once

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "helper/platform/screen_capture.h"
#include "helper/test/summary_queries.h"
#include "helper/test/support/toolkit_apps.h"
#include "helper/test/wayland/wayland_session.h"

namespace helper_test {

// The suite's compositor session; absent with the reason in `whyNot` where it cannot start.
std::unique_ptr<WaylandSession> startSessionUnderTest(std::string& whyNot);

class WaylandDesktopTest : public ::testing::Test {
 public:
  // Once per executable, around all its cases: the session and its applications.
  static void startSession();
  static void endSession();

  // The window the user works in while the helper acts on the others.
  static constexpr const char* kUsersWindow = "zenity";

 protected:
  void SetUp() override;

  static WaylandSession& session() { return *session_; }
  static const ToolkitApp& calculator() { return toolkitApps()[0]; }
  static const ToolkitApp& mousepad() { return toolkitApps()[1]; }
  static const ToolkitApp& featherpad() { return toolkitApps()[2]; }
  // The pid of the session's instance of `app`.
  static pid_t pidOf(const ToolkitApp& app);

  // The application's windows once it has one.
  static boost::json::array windowsOf(const char* bundleId);
  // The application brought to the front; the frontmost application's name once it is there,
  // or after a while.
  static std::string bringToFront(const char* bundleId);
  // The user's window made active, as before every case that acts on the others; its name.
  static std::string activateUsersWindow();

  static Ask ask();
  static boost::json::object element(const char* bundleId, const char* role,
                                     const char* title = "");
  static std::string textAfterAWhile(const char* bundleId,
                                     const std::function<bool(const std::string&)>& accept);
  static std::function<bool(const std::string&)> shows(const char* text);
  static std::string frontmost();
  static platform::Image capture(const char* bundleId);
  // The share of the pixels of the application's window picture (a margin left out, where
  // rounded corners show what lies below) that are the display picture's at the window's
  // bounds.
  static double shareShownAsOnTheDisplay(const char* bundleId);

  // GTK 4 answers no offset at a point on Wayland: a click at the end of the calculator's display
  // puts the caret from its characters' extents, and text typed there goes in after it through
  // EditableText, while the user's window keeps the focus. Each suite runs it after its cases of
  // raw text into the calculator.
  static void clickAndTypeAtTheEndOfTheCalculatorsDisplay();

  // open_app on an application that is not running, then on one that is: the first launches,
  // the second reopens. Returns the launched application's pid for the case to check and end.
  static pid_t openAppThenReopenARunningOne();

 private:
  static inline std::unique_ptr<WaylandSession> session_;
  static inline std::string whyNot_;
  static inline std::vector<pid_t> pids_;
};

// A suite's own fixture, which reaches its compositor's session as what it is.
template <class Session>
class DesktopTestOf : public WaylandDesktopTest {
 protected:
  static Session& desktop() { return static_cast<Session&>(session()); }
};

}  // namespace helper_test
