/*
 * Picks from a window list the entry of one process that best fits a rectangle, with the screen
 * corner that goes with it. Position is tried first, by comparing edges; size alone decides for a
 * frame at the origin or when a caller asks for it directly. Both searches skip entries that fail
 * one shared check, so number and bounds can be dereferenced after it. Nothing is kept between
 * calls.
 */
#include "helper/platform/atspi/window_match.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace platform::atspi {

namespace {

// Whether `window` belongs to `pid` and has the bounds and the number a match needs.
bool usable(const WindowListEntry& window, Pid pid) {
  // The range check keeps the later casts to 32 bits from turning a larger number into that of
  // another window.
  return window.ownerPid == pid && window.number && window.bounds && *window.number >= 0 &&
         *window.number <= std::numeric_limits<std::uint32_t>::max();
}

// The window of process `pid` whose differences from what is looked for (`differences` of its
// bounds) all lie within `kDecorationAllowance` and add up to the least; absent when none does.
template <class Differences>
const WindowListEntry* nearestWindow(Pid pid, const std::vector<WindowListEntry>& windows,
                                     Differences differences) {
  const WindowListEntry* best = nullptr;
  double bestDistance = std::numeric_limits<double>::infinity();
  for (const auto& window : windows) {
    if (!usable(window, pid)) continue;
    double distance = 0;
    bool near = true;
    for (double difference : differences(*window.bounds)) {
      near = near && std::abs(difference) <= kDecorationAllowance;
      distance += std::abs(difference);
    }
    // Strictly less, so of two equally near windows the earlier in the list wins.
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
  // Bounds (100, 137, 800, 563) against a frame (100, 100, 800, 600) differ by 0, 37, 0 and 0: a
  // match at distance 37.
  const auto* window = nearestWindow(pid, windows, [&](const Rect& b) {
    return std::array<double, 4>{b.x - frame.x, b.y - frame.y,
                                 (b.x + b.width) - (frame.x + frame.width),
                                 (b.y + b.height) - (frame.y + frame.height)};
  });
  if (window) {
    return WindowMatch{static_cast<std::uint32_t>(*window->number),
                       Point{window->bounds->x, window->bounds->y}, *window->bounds};
  }
  // A frame anywhere else states a real position, so a window of similar size in another place
  // must not stand in for it.
  if (frame.x != 0 || frame.y != 0) return std::nullopt;
  return nearestBySize(pid, frame, windows);
}

std::optional<WindowMatch> nearestBySize(Pid pid, const Rect& frame,
                                         const std::vector<WindowListEntry>& windows) {
  std::optional<WindowMatch> best;
  double bestDistance = std::numeric_limits<double>::infinity();
  for (const auto& window : windows) {
    if (!usable(window, pid)) continue;
    // The bounds go first and so win a tie with a surface of equal size.
    std::vector<Rect> candidates{*window.bounds};
    candidates.insert(candidates.end(), window.surfaces.begin(), window.surfaces.end());
    for (const auto& rect : candidates) {
      const double dw = std::abs(rect.width - frame.width);
      const double dh = std::abs(rect.height - frame.height);
      if (dw > kDecorationAllowance || dh > kDecorationAllowance || dw + dh >= bestDistance) {
        continue;
      }
      bestDistance = dw + dh;
      best = WindowMatch{static_cast<std::uint32_t>(*window.number), Point{rect.x, rect.y}, rect};
    }
  }
  return best;
}

Point decoratedContentCorner(const Rect& outer, double width, double height) {
  const double extraWidth = outer.width - width;
  const double extraHeight = outer.height - height;
  if (extraWidth < 0 || extraHeight < 0) return Point{outer.x, outer.y};
  // Content of 980 × 600 in an outer 1000 × 640 leaves 20 and 40: the border is 10, the title bar
  // 30, the corner (x + 10, y + 30). The minimum keeps the border from exceeding the spare height,
  // which would put the corner above `outer`.
  const double border = std::min(extraWidth / 2, extraHeight);
  return Point{outer.x + border, outer.y + extraHeight - border};
}

bool nativeWayland(Pid pid, const std::vector<WindowListEntry>& windows) {
  return std::any_of(windows.begin(), windows.end(),
                     [&](const auto& w) { return w.ownerPid == pid && !w.surfaces.empty(); });
}

std::optional<std::uint32_t> matchWindowNumber(Pid pid, const Rect& frame,
                                               const std::vector<WindowListEntry>& windows) {
  const auto match = matchWindow(pid, frame, windows);
  if (!match) return std::nullopt;
  return match->number;
}

}  // namespace platform::atspi
