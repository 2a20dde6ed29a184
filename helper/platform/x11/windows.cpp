// The window list, the screens and the focus told for background actions on the X11 desktop.
#include "helper/platform/x11/display.h"
#include "helper/platform/x11/focus_told.h"
#include "helper/platform/x11/monitors.h"
#include "helper/platform/x11/sent_input.h"
#include "helper/platform/x11/window_tree.h"
#include "helper/platform/x11/x11_backend.h"

namespace platform {
namespace {

// `frame` (root coordinates) in screen space: bottom-left origin at the primary monitor.
Screen toScreen(const Rect& frame, const Rect& primary) {
  // X counts y downwards from the top, screen space upwards from the primary's bottom edge. With a
  // 1920x1080 primary at (0, 0), a 1280x1024 monitor at (1920, 0) gets x 1920 and y 1080 - 1024 =
  // 56.
  return {{frame.x - primary.x, (primary.y + primary.height) - (frame.y + frame.height),
           frame.width, frame.height},
          1};
}

class X11Windows final : public WindowService {
 public:
  std::optional<std::vector<WindowListEntry>> windowList() override {
    return x11::SharedDisplay::with([](Display* display) {
      std::vector<WindowListEntry> out;
      for (Window id : x11::clientWindowsFrontToBack(display)) {
        auto window = x11::describeWindow(display, id);
        if (window.desktop) continue;
        WindowListEntry entry;
        entry.ownerPid = window.pid;
        entry.layer = window.layer;
        entry.number = static_cast<std::int64_t>(window.id);
        entry.bounds = window.bounds;
        entry.name = window.title;
        entry.onScreen = window.onScreen;
        entry.minimized = window.minimized;
        out.push_back(std::move(entry));
      }
      return std::optional(std::move(out));
    });
  }

  std::vector<Screen> screens() override {
    return x11::SharedDisplay::with([](Display* display) {
      auto monitors = x11::monitors(display);
      std::vector<Screen> out;
      for (const auto& m : monitors) out.push_back(toScreen(m.frame, monitors.front().frame));
      return out;
    });
  }

  std::optional<Screen> mainScreen() override {
    return x11::SharedDisplay::with([](Display* display) -> std::optional<Screen> {
      auto monitors = x11::monitors(display);
      const Rect primary = monitors.front().frame;
      if (auto active = x11::activeWindow(display)) {
        auto window = x11::describeWindow(display, *active);
        if (window.bounds) {
          Point centre{window.bounds->midX(), window.bounds->midY()};
          for (const auto& m : monitors) {
            if (m.frame.contains(centre)) return toScreen(m.frame, primary);
          }
        }
      }
      return toScreen(primary, primary);
    });
  }

  void actInBackground(Pid pid, const std::function<void()>& action) override {
    // Chromium asks the window manager to activate its window (_NET_ACTIVE_WINDOW from the
    // application) when accessibility first moves its focus into a page while it believes its
    // window inactive; told that the window has the focus, it asks nothing.
    const auto window = x11::SharedDisplay::with([&](Display* display) -> std::optional<Window> {
      if (!x11::isChromiumProcess(pid) || x11::focusOfPid(display, pid)) return std::nullopt;
      auto found = x11::windowOfPid(display, pid);
      if (found) x11::tellFocus(display, *found, true);
      return found;
    });
    // The window is told that the focus left again however the action ends.
    struct FocusBack {
      std::optional<Window> window;
      ~FocusBack() {
        if (!window) return;
        x11::SharedDisplay::with(
            [&](Display* display) { x11::tellFocus(display, *window, false); });
      }
    } back{window};
    action();
  }
};

}  // namespace

std::unique_ptr<WindowService> makeX11Windows() {
  return std::make_unique<X11Windows>();
}

}  // namespace platform
