// The window list and the screens of the X11 desktop.
#include "helper/platform/x11/display.h"
#include "helper/platform/x11/monitors.h"
#include "helper/platform/x11/window_tree.h"
#include "helper/platform/x11/x11_backend.h"

namespace platform {
namespace {

// `frame` (root coordinates) in screen space: bottom-left origin at the primary monitor.
Screen toScreen(const Rect& frame, const Rect& primary) {
  return {{frame.x - primary.x, (primary.y + primary.height) - (frame.y + frame.height),
           frame.width, frame.height},
          1};
}

}  // namespace

std::optional<std::vector<WindowListEntry>> X11Windows::windowList() {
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
      out.push_back(std::move(entry));
    }
    return std::optional(std::move(out));
  });
}

std::vector<Screen> X11Windows::screens() {
  return x11::SharedDisplay::with([](Display* display) {
    auto monitors = x11::monitors(display);
    std::vector<Screen> out;
    for (const auto& m : monitors) out.push_back(toScreen(m.frame, monitors.front().frame));
    return out;
  });
}

std::optional<Screen> X11Windows::mainScreen() {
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

}  // namespace platform
