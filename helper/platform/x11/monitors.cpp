/*
 * Builds a fresh list from one RandR query on each call and frees the library's list before
 * returning. A missing extension and a query without monitors lead to the same fallback, so
 * callers always get at least one entry.
 */
#include "helper/platform/x11/monitors.h"

#include "helper/platform/x11/xlib.h"

namespace x11 {

std::vector<Monitor> monitors(Display* display) {
  std::vector<Monitor> out;
  const Window root = DefaultRootWindow(display);
  int eventBase = 0, errorBase = 0;
  if (XRRQueryExtension(display, &eventBase, &errorBase)) {
    int count = 0;
    XRRMonitorInfo* list = XRRGetMonitors(display, root, True, &count);
    for (int i = 0; i < count; ++i) {
      const auto& m = list[i];
      Monitor monitor;
      monitor.id = m.noutput > 0 ? static_cast<std::uint32_t>(m.outputs[0])
                                 : static_cast<std::uint32_t>(i + 1);
      monitor.frame = {static_cast<double>(m.x), static_cast<double>(m.y),
                       static_cast<double>(m.width), static_cast<double>(m.height)};
      if (m.primary) {
        // The others keep their order: A, B, C with B primary becomes B, A, C.
        out.insert(out.begin(), monitor);
      } else {
        out.push_back(monitor);
      }
    }
    if (list) XRRFreeMonitors(list);
  }
  if (out.empty()) {
    const int screen = DefaultScreen(display);
    out.push_back({1,
                   {0, 0, static_cast<double>(DisplayWidth(display, screen)),
                    static_cast<double>(DisplayHeight(display, screen))}});
  }
  return out;
}

}  // namespace x11
