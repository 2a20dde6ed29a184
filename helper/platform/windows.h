// The window system: its list of windows, the list of screens, and the focus it tells windows.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "helper/platform/geometry.h"
#include "helper/platform/workspace.h"

namespace platform {

// One dictionary of the window list. Every key may be missing, as in the window server's
// answer: readers decide what a missing key means.
struct WindowListEntry {
  std::optional<std::int64_t> ownerPid;
  std::optional<std::int64_t> layer;  // 0 is the normal window level
  std::optional<std::int64_t> number;
  std::optional<Rect> bounds;  // global space; absent when missing or undecodable
  std::optional<std::string> name;
  std::optional<bool> onScreen;
  // Whether the window server keeps the window minimized (iconified); absent where it does not
  // say. Some toolkits do not tell accessibility that their window is minimized.
  std::optional<bool> minimized;
  // Native Wayland windows only: the rectangles, besides `bounds`, that the compositor places
  // the window's surface in, such as the whole buffer with client-side shadows or the client
  // area inside server-side decorations. A Wayland client cannot know where its window is, so
  // its toolkit measures accessibility extents from the corner of one of them. Empty for X11
  // windows, whose toolkits report screen coordinates.
  std::vector<Rect> surfaces;
};

struct Screen {
  Rect frame;                     // screen space (bottom-left origin)
  double backingScaleFactor = 1;  // device pixels per point
};

class WindowService {
 public:
  virtual ~WindowService() = default;

  // All windows, on-screen and off-screen, except desktop elements, front to back. Absent when
  // the window server gives no usable answer.
  virtual std::optional<std::vector<WindowListEntry>> windowList() = 0;

  // The screens, the primary display (the one whose bottom-left corner is the origin) first.
  virtual std::vector<Screen> screens() = 0;

  // The screen that holds the window with keyboard focus; absent when there is no screen.
  virtual std::optional<Screen> mainScreen() = 0;

  // Runs `action`, an accessibility action on an element of the process `pid`, so that the
  // process keeps its window where it is in the background: toolkits that activate their window
  // when accessibility moves their focus are told for that time that the window has the focus.
  virtual void actInBackground(Pid pid, const std::function<void()>& action) = 0;
};

}  // namespace platform
