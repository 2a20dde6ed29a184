#include "helper/platform/atspi/window_match.h"

#include <array>
#include <cmath>
#include <limits>

namespace platform::atspi {

std::optional<std::uint32_t> matchWindowNumber(Pid pid, const Rect& frame,
                                               const std::vector<WindowListEntry>& windows) {
  std::optional<std::uint32_t> best;
  double bestDistance = std::numeric_limits<double>::infinity();
  for (const auto& window : windows) {
    if (window.ownerPid != pid || !window.number || !window.bounds) continue;
    if (*window.number < 0 || *window.number > std::numeric_limits<std::uint32_t>::max()) {
      continue;
    }
    const Rect& b = *window.bounds;
    const std::array<double, 4> edges{std::abs(b.x - frame.x), std::abs(b.y - frame.y),
                                      std::abs((b.x + b.width) - (frame.x + frame.width)),
                                      std::abs((b.y + b.height) - (frame.y + frame.height))};
    double distance = 0;
    bool near = true;
    for (double edge : edges) {
      near = near && edge <= kDecorationAllowance;
      distance += edge;
    }
    if (near && distance < bestDistance) {
      best = static_cast<std::uint32_t>(*window.number);
      bestDistance = distance;
    }
  }
  return best;
}

}  // namespace platform::atspi
