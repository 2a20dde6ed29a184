#include "helper/platform/atspi/window_placement.h"

#include <cstdlib>
#include <optional>

#include "helper/platform/atspi/atspi_queries.h"
#include "helper/platform/atspi/window_match.h"
#include "helper/platform/windows.h"

namespace platform::atspi {

namespace {

// Parents climbed to find an object's window at most: broken trees may be cyclic.
constexpr int kMaxWindowDepth = 64;

// The state a relative window's elements carry instead of `state`.
std::optional<AtspiStateType> standInFor(AtspiStateType state) {
  if (state == ATSPI_STATE_SHOWING) return ATSPI_STATE_VISIBLE;
  if (state == ATSPI_STATE_ENABLED) return ATSPI_STATE_SENSITIVE;
  return std::nullopt;
}

bool inWaylandSession() {
  static const bool wayland = [] {
    const char* display = std::getenv("WAYLAND_DISPLAY");
    return display && *display;
  }();
  return wayland;
}

// The one is widened before the shift, since state numbers can exceed 31.
std::uint64_t bit(AtspiStateType state) {
  return std::uint64_t{1} << static_cast<unsigned>(state);
}

}  // namespace

// With the corner at (200, 150), extents at (10, 20) land at (210, 170); `toToolkit` subtracts the
// same corner. Sizes stay as they are.
Rect Placement::toScreen(const Rect& extents) const {
  return Rect{extents.x + origin.x, extents.y + origin.y, extents.width, extents.height};
}

Point Placement::toToolkit(Point point) const {
  return Point{point.x - origin.x, point.y - origin.y};
}

std::uint64_t Placement::withStandIns(std::uint64_t states) const {
  if (!relative) return states;
  for (auto state : {ATSPI_STATE_SHOWING, ATSPI_STATE_ENABLED}) {
    if (states & bit(*standInFor(state))) states |= bit(state);
  }
  return states;
}

bool measuresFromWindow(AtspiAccessible* object) {
  const auto toolkit = toolkitOf(object);
  return toolkit && g_ascii_strcasecmp(toolkit->name.c_str(), "gtk") == 0 &&
         g_ascii_strtoull(toolkit->version.c_str(), nullptr, 10) >= 4;
}

Placement placementOfWindow(WindowService& windows, bool fromWindow, Pid pid,
                            const AXResult<Rect>& frame) {
  // Outside a Wayland session no window has surfaces: the window list is not read for nothing.
  if (!frame.ok() || (!fromWindow && !inWaylandSession())) return {};
  const auto list = windows.windowList();
  if (!list) return {};
  if (fromWindow) {
    const auto match = matchWindow(pid, *frame.value, *list);
    if (!match) return {};
    return Placement{true, match->corner};
  }
  // Every toolkit measures from its window's corner on Wayland, wherever it says the window
  // lies; only GTK 4 also moves its states to stand-ins. GTK 3 measures from its whole buffer,
  // Qt from its content, inside the decoration it draws itself.
  if (!nativeWayland(pid, *list)) return {};
  const double width = frame.value->width;
  const double height = frame.value->height;
  const auto match = nearestBySize(pid, Rect{0, 0, width, height}, *list);
  if (!match) return {};
  return Placement{false, decoratedContentCorner(match->matched, width, height)};
}

Placement placementOf(WindowService& windows, AtspiAccessible* object) {
  const bool fromWindow = measuresFromWindow(object);
  auto window = share(object);
  for (int depth = 0; depth < kMaxWindowDepth; ++depth) {
    auto parent = parentOf(window.get());
    if (!parent) return {};
    if (roleOf(parent.get()) == ATSPI_ROLE_APPLICATION) {
      CallError error;
      const auto pid = static_cast<Pid>(atspi_accessible_get_process_id(window.get(), error.out()));
      if (error.failed()) return {};
      return placementOfWindow(windows, fromWindow, pid, extentsOf(window.get()));
    }
    window = std::move(parent);
  }
  return {};
}

bool hasStateOrStandIn(AtspiAccessible* object, AtspiStateType state, bool fromWindow) {
  if (hasState(object, state)) return true;
  const auto standIn = standInFor(state);
  return fromWindow && standIn && hasState(object, *standIn);
}

AXResult<Rect> placedExtentsOf(AtspiAccessible* object, const Placement& placement) {
  auto extents = extentsOf(object);
  if (!extents.ok()) return extents;
  return placement.toScreen(*extents.value);
}

}  // namespace platform::atspi
