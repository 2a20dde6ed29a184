#include "helper/targets.h"

#include <algorithm>
#include <limits>

#include "helper/ax.h"
#include "helper/protocol/helper_error.h"
#include "helper/window_points.h"

namespace helper {

using platform::Element;
using platform::Point;

namespace {

// The service takes single precision; a coordinate beyond its range becomes the largest one
// instead of an undefined conversion.
float narrowed(double coordinate) {
  constexpr double kLimit = std::numeric_limits<float>::max();
  // The clamp works in double, before the cast: 1e300 becomes about 3.4e38.
  return static_cast<float>(std::clamp(coordinate, -kLimit, kLimit));
}

}  // namespace

std::optional<Element> elementAt(platform::AccessibilityService& accessibility, platform::Pid pid,
                                 Point point) {
  auto found = accessibility.elementAtPosition(accessibility.applicationElement(pid),
                                               narrowed(point.x), narrowed(point.y));
  if (!found.ok()) return std::nullopt;
  return found.value;
}

std::optional<Element> focusedElement(platform::AccessibilityService& accessibility,
                                      platform::Pid pid) {
  return axElement(accessibility, accessibility.applicationElement(pid), "AXFocusedUIElement");
}

Target resolveTarget(platform::AccessibilityService& accessibility, const Args& args,
                     const WindowInfo& window, double scale) {
  if (str(args, "target") == "focused") {
    auto element = focusedElement(accessibility, window.pid);
    if (!element) throw HelperError("no_focused_element", "the app has no focused UI element");
    Target target{.element = element, .point = std::nullopt};
    if (auto frame = axFrame(accessibility, *element))
      target.point = Point{frame->midX(), frame->midY()};
    return target;
  }
  const auto x = num(args, "x");
  const auto y = num(args, "y");
  if (!x || !y) {
    throw HelperError("bad_args", "x,y (window-local px) or target:'focused' required");
  }
  const Point point = globalPoint(window, scale, *x, *y);
  return Target{.element = elementAt(accessibility, window.pid, point), .point = point};
}

WindowInView openWindow(platform::Desktop& desktop, std::string_view bundleId, const Args& args) {
  WindowInView opened;
  opened.window = findWindow(desktop, bundleId, windowIdArgument(args));
  opened.scale = backingScale(desktop.windows(), opened.window.bounds);
  return opened;
}

TargetInWindow openTarget(platform::Desktop& desktop, std::string_view bundleId, const Args& args) {
  auto [window, scale] = openWindow(desktop, bundleId, args);
  requireResponding(desktop.accessibility(), bundleId, window.pid);
  auto target = resolveTarget(desktop.accessibility(), args, window, scale);
  return {std::move(window), scale, std::move(target)};
}

}  // namespace helper
