/*
 * Converts a point of a window's capture image to global coordinates by dividing by the scale,
 * then adding the window's origin.
 */
#include "helper/window_points.h"

namespace helper {

using platform::Point;

Point globalPoint(const WindowInfo& window, double scale, double xPx, double yPx) {
  return {window.bounds.x + xPx / scale, window.bounds.y + yPx / scale};
}

}  // namespace helper
