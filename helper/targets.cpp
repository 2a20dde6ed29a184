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
  return static_cast<float>(std::clamp(coordinate, -kLimit, kLimit));
}

}  // namespace

std::optional<Element> elementAt(platform::Desktop& desktop, platform::Pid pid, Point point) {
  auto found = desktop.accessibility().elementAtPosition(
      desktop.accessibility().applicationElement(pid), narrowed(point.x), narrowed(point.y));
  if (!found.ok()) return std::nullopt;
  return found.value;
}

std::optional<Element> focusedElement(platform::Desktop& desktop, platform::Pid pid) {
  return axElement(desktop, desktop.accessibility().applicationElement(pid), "AXFocusedUIElement");
}

Target resolveTarget(platform::Desktop& desktop, const Args& args, const WindowInfo& window,
                     double scale) {
  if (str(args, "target") == "focused") {
    auto element = focusedElement(desktop, window.pid);
    if (!element) throw HelperError("no_focused_element", "the app has no focused UI element");
    Target target{.element = element, .point = std::nullopt};
    if (auto frame = axFrame(desktop, *element)) target.point = Point{frame->midX(), frame->midY()};
    return target;
  }
  const auto x = num(args, "x");
  const auto y = num(args, "y");
  if (!x || !y) {
    throw HelperError("bad_args", "x,y (window-local px) or target:'focused' required");
  }
  const Point point = globalPoint(window, scale, *x, *y);
  return Target{.element = elementAt(desktop, window.pid, point), .point = point};
}

WindowInView openWindow(platform::Desktop& desktop, std::string_view bundleId, const Args& args) {
  WindowInView opened;
  opened.window = findWindow(desktop, bundleId, windowIdArgument(args));
  opened.scale = backingScale(desktop, opened.window.bounds);
  return opened;
}

TargetInWindow openTarget(platform::Desktop& desktop, std::string_view bundleId, const Args& args) {
  auto [window, scale] = openWindow(desktop, bundleId, args);
  auto target = resolveTarget(desktop, args, window, scale);
  return {std::move(window), scale, std::move(target)};
}

}  // namespace helper
