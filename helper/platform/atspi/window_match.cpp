/*
 * Picks from a window list the entry of one process that best fits an accessible frame.
 * `matchWindow` has `nearestWindow` compare the four edges first, then, only when that finds
 * nothing and the frame sits at (0, 0), width and height alone. `matchWindowNumber` runs the same
 * search and drops the corner. The result copies the number and corner, so it doesn't depend on
 * the list afterwards.
 */
#include "helper/platform/atspi/window_match.h"

#include <array>
#include <cmath>
#include <limits>

namespace platform::atspi {

namespace {

// The window of process `pid` whose differences from what is looked for (`differences` of its
// bounds) all lie within `kDecorationAllowance` and add up to the least; absent when none does.
template <class Differences>
const WindowListEntry* nearestWindow(Pid pid, const std::vector<WindowListEntry>& windows,
                                     Differences differences) {
  const WindowListEntry* best = nullptr;
  double bestDistance = std::numeric_limits<double>::infinity();
  for (const auto& window : windows) {
    if (window.ownerPid != pid || !window.number || !window.bounds) continue;
    // Numbers outside 32 bits are passed over here, because `matchWindow` narrows the number
    // without checking again.
    if (*window.number < 0 || *window.number > std::numeric_limits<std::uint32_t>::max()) {
      continue;
    }
    double distance = 0;
    bool near = true;
    // Each difference must pass alone, while the sum only ranks: 0, 30, 0 and 5 qualify with
    // distance 35, but a single 65 rules the window out.
    for (double difference : differences(*window.bounds)) {
      near = near && std::abs(difference) <= kDecorationAllowance;
      distance += std::abs(difference);
    }
    // Strictly less, so the earlier of two equally near windows in the list wins.
    if (near && distance < bestDistance) {
      best = &window;
      bestDistance = distance;
    }
  }
  return best;
}

}  // namespace

std::optional<WindowMatch> matchWindow(Pid pid, const Rect& frame,
                                       const std::vector<WindowListEntry>& windows) {
  const auto* window = nearestWindow(pid, windows, [&](const Rect& b) {
    return std::array<double, 4>{b.x - frame.x, b.y - frame.y,
                                 (b.x + b.width) - (frame.x + frame.width),
                                 (b.y + b.height) - (frame.y + frame.height)};
  });
  if (!window && frame.x == 0 && frame.y == 0) {
    window = nearestWindow(pid, windows, [&](const Rect& b) {
      return std::array<double, 2>{b.width - frame.width, b.height - frame.height};
    });
  }
  if (!window) return std::nullopt;
  return WindowMatch{static_cast<std::uint32_t>(*window->number),
                     Point{window->bounds->x, window->bounds->y}};
}

std::optional<std::uint32_t> matchWindowNumber(Pid pid, const Rect& frame,
                                               const std::vector<WindowListEntry>& windows) {
  const auto match = matchWindow(pid, frame, windows);
  if (!match) return std::nullopt;
  return match->number;
}

}  // namespace platform::atspi
