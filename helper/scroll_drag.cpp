#include "helper/scroll_drag.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "helper/ax.h"
#include "helper/background_input.h"
#include "helper/protocol/helper_error.h"
#include "helper/targets.h"
#include "helper/window_points.h"
#include "helper/windows.h"

namespace helper {
namespace {

using platform::Element;
using platform::Point;

// How far up from the target a scroll area is looked for, the target included.
constexpr int kScrollAreaSearch = 10;
// One notch of "dy": a share of the scroll bar's range, or wheel pixels (down is negative).
constexpr double kBarStep = 0.05;
constexpr double kWheelPixels = -40;
// Window-local pixel coordinates beyond this magnitude cannot name a point of any display.
constexpr double kMaxPixel = 2147483648.0;

// The wheel delta of `dy` notches; refuses what no 32-bit delta can carry.
std::int32_t wheelDelta(double dy) {
  const double delta = std::trunc(dy * kWheelPixels);
  if (!(delta >= std::numeric_limits<std::int32_t>::min() &&
        delta <= std::numeric_limits<std::int32_t>::max())) {
    throw HelperError("bad_args", "dy out of range");
  }
  return static_cast<std::int32_t>(delta);
}

std::optional<Element> scrollArea(platform::AccessibilityService& accessibility,
                                  std::optional<Element> current) {
  for (int examined = 0; current && examined < kScrollAreaSearch; ++examined) {
    // Views that scroll themselves (Qt's editors and lists) carry their own vertical bar.
    if (axString(accessibility, *current, "AXRole") == "AXScrollArea" ||
        axElement(accessibility, *current, "AXVerticalScrollBar")) {
      return current;
    }
    current = axElement(accessibility, *current, "AXParent");
  }
  return std::nullopt;
}

// A scroll bar's value as text; anything that is not a finite decimal number counts as 0.
double parseBarValue(const std::string& text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return 0;
  return value;
}

double pixelArg(const Args& args, std::string_view key) {
  const double value = *num(args, key);
  if (!(std::abs(value) < kMaxPixel)) {
    throw HelperError("bad_args", std::string(key) + " out of range");
  }
  return value;
}

}  // namespace

boost::json::object scrollCommand(platform::Desktop& desktop, const Args& args) {
  const auto bundleId = str(args, "bundleId");
  const auto dy = num(args, "dy");
  if (!bundleId || !dy) throw HelperError("bad_args", "bundleId and dy required");
  const std::int32_t delta = wheelDelta(*dy);
  const auto [window, scale, target] = openTarget(desktop, *bundleId, args);

  if (const auto area = scrollArea(desktop.accessibility(), target.element)) {
    if (const auto bar = axElement(desktop.accessibility(), *area, "AXVerticalScrollBar")) {
      const double from =
          parseBarValue(axString(desktop.accessibility(), *bar, "AXValue").value_or("0"));
      double to = from + *dy * kBarStep;
      to = std::isnan(to) ? 0 : std::clamp(to, 0.0, 1.0);
      if (desktop.accessibility().setAttributeValue(*bar, "AXValue", platform::Number{to}) ==
          platform::AXError::success) {
        return {{"path", "ax"},
                {"op", "set scrollbar value"},
                {"from", from},
                {"to", to},
                {"unverified", false}};
      }
    }
  }

  if (!target.point) throw HelperError("bad_args", "x,y required for raw scroll");
  if (auto event =
          desktop.input().createScrollWheelEvent(platform::ScrollEventUnit::pixel, {delta})) {
    event->location = *target.point;
    postToApplication(desktop.input(), window.pid, *event);
  }
  return {{"path", "cgevent"}, {"op", "scroll"}, {"unverified", true}};
}

boost::json::object dragCommand(platform::Desktop& desktop, const Args& args) {
  const auto bundleId = str(args, "bundleId");
  if (!bundleId || !num(args, "to_x") || !num(args, "to_y")) {
    throw HelperError("bad_args", "bundleId, x, y, to_x, to_y required");
  }
  const double toX = pixelArg(args, "to_x");
  const double toY = pixelArg(args, "to_y");
  const auto [window, scale, target] = openTarget(desktop, *bundleId, args);
  if (!target.point) throw HelperError("bad_args", "x,y required");

  using platform::EventType;
  const auto left = platform::MouseButton::left;
  const Point start = *target.point;
  const Point end = globalPoint(window, scale, toX, toY);
  postMouseEvent(desktop.input(), window.pid, EventType::leftMouseDown, start, left, 0);
  pause(60);
  constexpr int kSteps = 12;
  for (int step = 1; step <= kSteps; ++step) {
    // The last step is the end point itself, not a rounded approach to it.
    const Point at = step == kSteps ? end
                                    : Point{start.x + (end.x - start.x) * step / kSteps,
                                            start.y + (end.y - start.y) * step / kSteps};
    postMouseEvent(desktop.input(), window.pid, EventType::leftMouseDragged, at, left, 0);
    pause(20);
  }
  postMouseEvent(desktop.input(), window.pid, EventType::leftMouseUp, end, left, 0);
  return {{"path", "cgevent"}, {"op", "drag"}, {"unverified", true}};
}

}  // namespace helper
