// Which desktop the built helper serves: without a scene, a display or a compositor it knows,
// every command that needs a desktop fails, saying what the helper looked for.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <string>

#include "common/testing/temp_dir.h"
#include "helper/test/helper_process.h"

namespace {

TEST(SessionChoice, WithoutADesktopItServesEveryReplyThatNeedsOneFails) {
  testing_support::TempDir home("velto-unserved", "/tmp");
  const struct {
    const char* wayland;
    const char* found;
  } sessions[] = {
      {"", "WAYLAND_DISPLAY is not set"},
      {"wayland-elsewhere",
       "the Wayland display wayland-elsewhere is served by neither GNOME Shell (org.gnome.Shell) "
       "nor KWin (org.kde.KWin) on the session bus"},
  };
  // Each round changes just WAYLAND_DISPLAY and the reason expected for it; the other variables
  // stay the same.
  for (const auto& s : sessions) {
    SCOPED_TRACE(s.wayland);
    // The bus address points into the fresh temporary folder, where the test creates no socket, so
    // no compositor's name can be found on the bus.
    const std::vector<std::string> env = {
        "HOME=" + home.path().string(),
        "DISPLAY=", "VELTO_SIM_SCENE=", std::string("WAYLAND_DISPLAY=") + s.wayland,
        "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (home.path() / "no-bus").string()};
    for (const char* cmd : {"permissions", "list_apps", "capture_display", "frontmost",
                            "cursor_position", "read_clipboard"}) {
      SCOPED_TRACE(cmd);
      auto ran = helper_test::runHelper(env, cmd);
      // Output that is not JSON makes the parser throw, which fails the test before the
      // expectations below are reached.
      auto reply = boost::json::parse(ran.out).as_object();
      EXPECT_EQ(reply.at("ok"), false) << ran.out;
      const std::string error(reply.at("error").as_string());
      EXPECT_TRUE(
          error.starts_with("no desktop the helper can serve: it looked for GNOME Shell "
                            "or KDE Plasma on Wayland and for an X11 display; "))
          << error;
      // The reason is searched for anywhere in the message, because it follows the common
      // beginning checked above.
      EXPECT_NE(error.find(s.found), std::string::npos) << error;
    }
  }
}

}  // namespace
