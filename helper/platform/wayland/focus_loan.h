// Input for one process on a compositor that gives input only to the focused window: the
// process's window has the focus from the first press of the events sent to it to their last
// release, then the window that had it gets it back. Shared by the Wayland backends, each
// focusing windows its own way.
#pragma once

#ifndef VELTO_PLATFORM_WAYLAND
#error "only the Wayland backends (helper_platform_wayland and its users) include it"
#endif

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "helper/platform/events.h"

namespace platform::wayland {

class FocusLoan {
 public:
  struct Compositor {
    // Gives the front window of `pid` the focus and waits until it has it; the compositor's
    // name of the window that had it, absent when that was the target itself or none. Throws
    // ServiceError when the target does not get the focus.
    std::function<std::optional<std::string>(Pid pid)> focus;
    // Gives the window so named the focus again and waits for it (at most as long).
    std::function<void(const std::string& window)> giveBack;
  };

  explicit FocusLoan(Compositor compositor) : compositor_(std::move(compositor)) {}

  // Sends `event` through `send` while `pid`'s window has the focus. Not thread-safe: the
  // backend's input lock is held around it.
  void post(Pid pid, const Event& event, const std::function<void(const Event&)>& send);

 private:
  void giveBack();

  Compositor compositor_;
  // While set, a process has the focus lent: to be given back to the window inside, if any.
  std::optional<std::optional<std::string>> lender_;
  int held_ = 0;  // presses sent and not yet released
};

// Waits until `done` holds, at most `limit`; whether it did.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit);

}  // namespace platform::wayland
