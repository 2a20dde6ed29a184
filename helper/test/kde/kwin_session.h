// Test support for the helper on KDE Plasma's Wayland compositor: a headless KWin (run from a
// copy of its binary, which drops the file capability a sandbox may refuse to exec) on a private
// session bus, with its X server for X11 clients (XWayland), and applications of each toolkit
// running natively on it, all ended by pid with the session.
#pragma once

#include <memory>
#include <string>

#include "helper/test/wayland/wayland_session.h"

namespace helper_test {

class KWinSession : public WaylandSession {
 public:
  // Starts the bus and KWin; absent with the reason in `whyNot` when KWin is not installed or
  // cannot start (tests then skip). Other failures throw.
  static std::unique_ptr<KWinSession> start(std::string& whyNot);

  // Returns as soon as the application is started: KWin's window list is the helper's to read.
  pid_t launch(const std::vector<std::string>& argv, const std::string& name,
               const std::vector<std::string>& extraEnv = {}) override;
  // The helper's desktop file, which names the interfaces KWin restricts.
  std::filesystem::path helperSetUp() const override;

  // The DISPLAY of KWin's X server for X11 clients; empty when it did not start.
  const std::string& xwaylandDisplay() const { return xwaylandDisplay_; }

 private:
  KWinSession() : WaylandSession("velto-kwin") {}

  std::string xwaylandDisplay_;
};

}  // namespace helper_test
