// Real pixels for the simulated capture service and screenshot tool. A window is its colour
// with a black border one point wide and a white 4 × 4-point square inside its top-left corner,
// so tests can tell windows, their orientation and their scale apart.
#pragma once

#ifndef VELTO_PLATFORM_SIM
#error "only the simulated backend (helper_platform_sim) includes helper/platform/sim"
#endif

#include <cstdint>
#include <vector>

#include "helper/platform/geometry.h"
#include "helper/platform/screen_capture.h"

namespace sim {

inline constexpr std::uint32_t kDesktopColor = 0x202020;

// One window's picture: `bounds` (points) drawn into width × height pixels.
platform::Image renderWindow(std::uint32_t color, platform::Rect bounds, std::size_t width,
                             std::size_t height);

struct DrawnWindow {
  platform::Rect bounds;  // global points
  std::uint32_t color = 0;
};

// The display with frame `display` (global points) drawn into width × height pixels: the
// desktop colour, then `frontToBack` from the back to the front.
platform::Image renderDisplay(platform::Rect display, const std::vector<DrawnWindow>& frontToBack,
                              std::size_t width, std::size_t height);

}  // namespace sim
