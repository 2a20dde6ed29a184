/*
 * Paints flat-coloured window pictures into RGBA buffers in plain memory. Both entry points
 * allocate a transparent image, derive pixels per point separately for each axis, and draw through
 * the same window routine, which layers clipped rectangles. Later rectangles overwrite earlier
 * ones without blending, so the drawing order alone decides what is visible.
 */
#include "helper/platform/sim/render.h"

#include <algorithm>
#include <cmath>

namespace sim {
namespace {

// Four bytes per pixel, rows packed without padding; fill computes its offsets from this layout.
platform::Image blank(std::size_t width, std::size_t height) {
  platform::Image image;
  image.width = width;
  image.height = height;
  image.rgba.assign(width * height * 4, 0);
  return image;
}

// Fills the pixel rectangle [x0, x1) × [y0, y1), clipped to the image, opaque.
void fill(platform::Image& image, double x0, double y0, double x1, double y1, std::uint32_t color) {
  // Clamps before the cast because converting a negative double to an unsigned type is undefined.
  // With a limit of 100, -3.5 becomes 0, 10.7 becomes 10 and 250 becomes 100.
  auto clip = [](double v, std::size_t limit) {
    return static_cast<std::size_t>(std::clamp(std::floor(v), 0.0, static_cast<double>(limit)));
  };
  std::size_t left = clip(x0, image.width), right = clip(x1, image.width);
  std::size_t top = clip(y0, image.height), bottom = clip(y1, image.height);
  // A rectangle whose right or bottom edge is not beyond its left or top edge draws nothing,
  // because the loops do not start.
  for (std::size_t y = top; y < bottom; ++y) {
    std::uint8_t* row = image.rgba.data() + (y * image.width) * 4;
    for (std::size_t x = left; x < right; ++x) {
      // The casts keep the low byte: 0xd03030 >> 16 is 0xd0, the red part.
      row[x * 4 + 0] = static_cast<std::uint8_t>(color >> 16);
      row[x * 4 + 1] = static_cast<std::uint8_t>(color >> 8);
      row[x * 4 + 2] = static_cast<std::uint8_t>(color);
      row[x * 4 + 3] = 0xFF;
    }
  }
}

// Draws a window whose top-left pixel is (x, y), `w` × `h` pixels, `scale` pixels per point.
void drawWindow(platform::Image& image, double x, double y, double w, double h, double scaleX,
                double scaleY, std::uint32_t color) {
  // The border is a whole number of pixels and at least one, so it does not vanish when the
  // picture is scaled down: a scale of 2 gives 2 pixels, 0.3 gives 1.
  double bx = std::max(1.0, std::round(scaleX)), by = std::max(1.0, std::round(scaleY));
  // Black covers the whole window first, then the inset colour leaves a black frame, then the
  // white square goes on top. At scale 2 the square spans pixels 2 to 10 on each axis.
  fill(image, x, y, x + w, y + h, 0x000000);
  fill(image, x + bx, y + by, x + w - bx, y + h - by, color);
  fill(image, x + bx, y + by, x + bx + 4 * scaleX, y + by + 4 * scaleY, 0xFFFFFF);
}

}  // namespace

platform::Image renderWindow(std::uint32_t color, platform::Rect bounds, std::size_t width,
                             std::size_t height) {
  auto image = blank(width, height);
  // A window 400 points wide in an 800-pixel image has a scale of 2. Empty bounds fall back to 1
  // to avoid a division by zero.
  double sx = bounds.width > 0 ? width / bounds.width : 1;
  double sy = bounds.height > 0 ? height / bounds.height : 1;
  drawWindow(image, 0, 0, static_cast<double>(width), static_cast<double>(height), sx, sy, color);
  return image;
}

platform::Image renderDisplay(platform::Rect display, const std::vector<DrawnWindow>& frontToBack,
                              std::size_t width, std::size_t height) {
  auto image = blank(width, height);
  fill(image, 0, 0, static_cast<double>(width), static_cast<double>(height), kDesktopColor);
  double sx = display.width > 0 ? width / display.width : 1;
  double sy = display.height > 0 ? height / display.height : 1;
  // Walks the list backwards so that windows nearer the front paint over those behind them.
  for (auto it = frontToBack.rbegin(); it != frontToBack.rend(); ++it) {
    const auto& b = it->bounds;
    // Shifts global points to the display's origin before scaling: a window at x 1540 on a display
    // starting at 1440 lands on pixel 200 at scale 2. Parts outside the display are clipped by
    // fill.
    drawWindow(image, (b.x - display.x) * sx, (b.y - display.y) * sy, b.width * sx, b.height * sy,
               sx, sy, it->color);
  }
  return image;
}

}  // namespace sim
