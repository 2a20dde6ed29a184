#include "helper/platform/x11/window_tree.h"

#include <algorithm>

#include "helper/platform/x11/display.h"
#include "helper/platform/x11/xlib.h"

namespace x11 {
namespace {

// _NET_WM_DESKTOP of a window shown on every desktop.
constexpr unsigned long kAllDesktops = 0xFFFFFFFF;
// How deep below the root a search for the window at a point goes (root, frame, its inner
// windows, the client, the client's own windows).
constexpr int kMostDepth = 16;
// A window's points tried for one it shows at: the centres of a grid of this many cells a side.
constexpr int kGridCells = 5;

// The server lists children bottom to top, and rootClientsBottomUp relies on that order. A failed
// query looks the same as a window without children.
std::vector<Window> children(Display* display, Window window) {
  Window root = None, parent = None;
  Window* list = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, window, &root, &parent, &list, &count)) return {};
  std::vector<Window> out(list, list + count);
  if (list) XFree(list);
  return out;
}

// Only the presence of the property counts; its value is not looked at, so an iconified client
// passes too.
bool hasWmState(Display* display, Window window) {
  return longProperty(display, window, "WM_STATE", AnyPropertyType).has_value();
}

// The client window inside a window manager's frame: the first descendant with WM_STATE.
std::optional<Window> clientInside(Display* display, Window frame) {
  // All direct children are tested before any is searched deeper. If the first child merely
  // contains a client and the second is one, the second is returned.
  for (Window child : children(display, frame)) {
    if (hasWmState(display, child)) return child;
  }
  for (Window child : children(display, frame)) {
    if (auto found = clientInside(display, child)) return found;
  }
  return std::nullopt;
}

// Without a window manager's lists: the root's children bottom to top, each the client window
// it is (WM_STATE) or holds (a frame); with no window manager at all nobody sets WM_STATE, so
// an ordinary (not override-redirect) child with WM_CLASS counts as a client itself.
std::vector<Window> rootClientsBottomUp(Display* display) {
  std::vector<Window> out;
  for (Window child : children(display, DefaultRootWindow(display))) {
    if (hasWmState(display, child)) {
      out.push_back(child);
    } else if (auto inner = clientInside(display, child)) {
      out.push_back(*inner);
    } else {
      XWindowAttributes attributes;
      // InputOnly windows have no pixels to show, and override-redirect ones are typically menus
      // and tooltips, so neither counts as a client.
      if (XGetWindowAttributes(display, child, &attributes) && !attributes.override_redirect &&
          attributes.c_class == InputOutput && windowClass(display, child)) {
        out.push_back(child);
      }
    }
  }
  return out;
}

std::vector<Window> asWindows(const std::vector<unsigned long>& items) {
  return {items.begin(), items.end()};
}

// None stands both for a failed query and for the root, which has no parent, so loops that climb
// must stop on it.
Window parentOf(Display* display, Window window) {
  Window root = None, parent = None;
  Window* list = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, window, &root, &parent, &list, &count)) return None;
  if (list) XFree(list);
  return parent;
}

}  // namespace

// Both sources run bottom to top, so one reversal serves either: 3, 7, 9 becomes 9, 7, 3. A list
// that is present but empty is taken as it is, without falling back to the tree.
std::vector<Window> clientWindowsFrontToBack(Display* display) {
  auto stacking =
      longsProperty(display, DefaultRootWindow(display), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
  auto windows = stacking ? asWindows(*stacking) : rootClientsBottomUp(display);
  std::reverse(windows.begin(), windows.end());
  return windows;
}

std::vector<Window> clientWindowsOldestFirst(Display* display) {
  auto clients = longsProperty(display, DefaultRootWindow(display), "_NET_CLIENT_LIST", XA_WINDOW);
  return clients ? asWindows(*clients) : rootClientsBottomUp(display);
}

ClientWindow describeWindow(Display* display, Window window) {
  ClientWindow out;
  out.id = window;
  if (auto pid = longProperty(display, window, "_NET_WM_PID", XA_CARDINAL)) {
    out.pid = static_cast<platform::Pid>(*pid);
  }
  out.title = windowTitle(display, window);
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes)) {
    int x = 0, y = 0;
    Window child = None;
    if (XTranslateCoordinates(display, window, attributes.root, 0, 0, &x, &y, &child)) {
      out.bounds = platform::Rect{static_cast<double>(x), static_cast<double>(y),
                                  static_cast<double>(attributes.width),
                                  static_cast<double>(attributes.height)};
    }
    out.onScreen = attributes.map_state == IsViewable;
  }
  // The window manager sets WM_STATE's first field; the type is WM_STATE itself.
  out.minimized = longProperty(display, window, "WM_STATE", AnyPropertyType) ==
                  static_cast<unsigned long>(IconicState);
  auto desktop = longProperty(display, window, "_NET_WM_DESKTOP", XA_CARDINAL);
  auto current =
      longProperty(display, DefaultRootWindow(display), "_NET_CURRENT_DESKTOP", XA_CARDINAL);
  if (desktop && current && *desktop != kAllDesktops && *desktop != *current) {
    out.onScreen = false;
  }
  if (auto types = longsProperty(display, window, "_NET_WM_WINDOW_TYPE", XA_ATOM)) {
    const Atom desktopType = atom(display, "_NET_WM_WINDOW_TYPE_DESKTOP");
    const Atom dockType = atom(display, "_NET_WM_WINDOW_TYPE_DOCK");
    for (auto type : *types) {
      if (type == desktopType) out.desktop = true;
      if (type == dockType) out.layer = kDockLayer;
    }
  }
  return out;
}

// The root itself comes back unchanged. If a parent cannot be queried, the climb ends and the last
// window reached is returned.
Window topLevelAncestor(Display* display, Window window) {
  const Window root = DefaultRootWindow(display);
  for (Window current = window; current != None && current != root;) {
    Window parent = parentOf(display, current);
    if (parent == root || parent == None) return current;
    current = parent;
  }
  return window;
}

// Descends from the root, at each level into the topmost mapped child containing the point. If
// another window covers the client there, the descent enters that window's branch and never meets
// the client. The point stays in root coordinates throughout, so the translated ones are not
// needed.
bool showsAt(Display* display, Window client, int x, int y) {
  const Window root = DefaultRootWindow(display);
  Window current = root;
  for (int depth = 0; depth < kMostDepth; ++depth) {
    Window child = None;
    int childX = 0, childY = 0;
    if (!XTranslateCoordinates(display, root, current, x, y, &childX, &childY, &child) ||
        child == None) {
      return false;
    }
    // Stopping at the client also accepts points over its own inner windows.
    if (child == client) return true;
    current = child;
  }
  return false;
}

std::optional<platform::Point> exposedPoint(Display* display, Window client) {
  const auto described = describeWindow(display, client);
  if (!described.onScreen || !described.bounds) return std::nullopt;
  const auto& bounds = *described.bounds;
  // The centre goes first so that it wins whenever it shows. The grid follows row by row: for x
  // 100 and width 500 the columns lie at 150, 250, 350, 450 and 550.
  std::vector<platform::Point> candidates{{bounds.midX(), bounds.midY()}};
  for (int row = 0; row < kGridCells; ++row) {
    for (int column = 0; column < kGridCells; ++column) {
      candidates.push_back({bounds.x + bounds.width * (column + 0.5) / kGridCells,
                            bounds.y + bounds.height * (row + 0.5) / kGridCells});
    }
  }
  for (const auto& point : candidates) {
    // The test uses whole pixels with the fraction cut off, while the point returned keeps its
    // fraction.
    if (showsAt(display, client, static_cast<int>(point.x), static_cast<int>(point.y))) {
      return point;
    }
  }
  return std::nullopt;
}

std::optional<platform::Pid> windowPid(Display* display, Window window) {
  const Window root = DefaultRootWindow(display);
  // Climbing first covers a window nested inside a client. A frame has its client below it
  // instead, so the search then goes down from the top-level ancestor.
  for (Window current = window; current != None && current != root;
       current = parentOf(display, current)) {
    if (auto pid = longProperty(display, current, "_NET_WM_PID", XA_CARDINAL)) {
      return static_cast<platform::Pid>(*pid);
    }
  }
  if (auto client = clientInside(display, topLevelAncestor(display, window))) {
    if (auto pid = longProperty(display, *client, "_NET_WM_PID", XA_CARDINAL)) {
      return static_cast<platform::Pid>(*pid);
    }
  }
  return std::nullopt;
}

std::optional<Window> activeWindow(Display* display) {
  auto active = longProperty(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", XA_WINDOW);
  if (active && *active != None) return static_cast<Window>(*active);
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  // PointerRoot means the focus follows the pointer, so it names no window. Otherwise the focus
  // window is returned as reported and may lie inside a client.
  if (focus == None || focus == PointerRoot) return std::nullopt;
  return focus;
}

// The process's front-most viewable client window, the front-most one holding `point` when
// there is one.
std::optional<Window> windowOfPid(Display* display, platform::Pid pid,
                                  std::optional<platform::Point> point) {
  std::optional<Window> viewable, fallback;
  for (Window window : clientWindowsFrontToBack(display)) {
    if (windowPid(display, window) != pid) continue;
    auto described = describeWindow(display, window);
    if (described.onScreen) {
      if (!point || (described.bounds && described.bounds->contains(*point))) return window;
      if (!viewable) viewable = window;
    }
    if (!fallback) fallback = window;
  }
  return viewable ? viewable : fallback;
}

// The window with the input focus when the process `pid` owns it.
std::optional<Window> focusOfPid(Display* display, platform::Pid pid) {
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  if (focus == None || focus == PointerRoot || windowPid(display, focus) != pid) {
    return std::nullopt;
  }
  return focus;
}

}  // namespace x11
