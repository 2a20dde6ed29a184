// Points, sizes and rectangles in points (doubles), as the desktop services report them.
//
// Two spaces are in use:
//  - global space: origin at the top-left corner of the primary display, y downwards. Window
//    bounds, accessibility positions, event locations and capture frames use it.
//  - screen space: origin at the bottom-left corner of the primary display, y upwards. Only
//    `Screen::frame` uses it.
#pragma once

namespace platform {

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  double width = 0;
  double height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  double midX() const { return x + width / 2; }
  double midY() const { return y + height / 2; }
  // Half-open on the far edges, like the platform's own rectangle test.
  bool contains(Point p) const {
    return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height;
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace platform
