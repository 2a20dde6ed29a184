// The window inventory: an application's top-level windows from the window server's list and
// its accessibility windows, the window a command means, the window's JSON view and the pixel
// density of the display that shows it.
#pragma once

#include <boost/json/object.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helper/platform/accessibility.h"
#include "helper/platform/desktop.h"
#include "helper/platform/geometry.h"
#include "helper/protocol/args.h"

namespace helper {

struct WindowInfo {
  std::uint32_t id = 0;  // the window server's window number
  std::int32_t pid = 0;
  std::string title;
  platform::Rect bounds;  // global points
  bool onScreen = false;
  bool minimized = false;
  bool isMain = false;
};

// An accessibility window and its window number.
struct AXWindow {
  platform::Element element;
  std::uint32_t number = 0;
};

// The normal-level windows of at least 40 × 40 points owned by `forPids`, front to back, with
// `minimized` and `isMain` false.
std::vector<WindowInfo> cgWindows(platform::Desktop& desktop,
                                  const std::vector<std::int32_t>& forPids);

// The accessibility windows of `pid` that map to a window number, in attribute order.
std::vector<AXWindow> axWindows(platform::Desktop& desktop, std::int32_t pid);

// Every window of the running instances of `bundleId`: main first, then on-screen, then the
// larger; ties keep the window server's order. Raises HelperError "app_not_running".
std::vector<WindowInfo> listWindows(platform::Desktop& desktop, std::string_view bundleId);

// The window `windowId` of `bundleId`, or its first listed window when absent. Raises
// HelperError "app_not_running" or "window_not_found".
WindowInfo findWindow(platform::Desktop& desktop, std::string_view bundleId,
                      std::optional<std::uint32_t> windowId);

// {"window_id", "title", "is_main", "is_minimized", "is_off_space", "bounds"}.
boost::json::object windowJSON(const WindowInfo& window);

// Device pixels per point of the screen that shows the centre of `rect` (global points).
double backingScale(platform::Desktop& desktop, const platform::Rect& rect);

// The optional "windowId" argument as a window number, truncated toward zero. Raises
// HelperError "bad_args" when it is not finite, -1 or less, or 2^32 or more.
std::optional<std::uint32_t> windowIdArgument(const Args& args);

// "list_windows": {"windows"}.
boost::json::object listWindowsCommand(platform::Desktop& desktop, const Args& args);

// "bring_to_space": activates the application with all its windows and waits until one is
// reachable; {"note", "windows"}.
boost::json::object bringToSpaceCommand(platform::Desktop& desktop, const Args& args);

}  // namespace helper
