/*
 * Paints synthetic images into RGBA buffers: a desktop scene with text, windows and a photograph,
 * or the photograph alone. All drawing goes through a canvas that clips to the image and blends by
 * coverage, with later layers covering earlier ones. One generator with a fixed seed is passed by
 * reference through the drawing steps, so the order and number of random draws are part of the
 * result. Adding, removing or moving a draw changes everything drawn from it afterwards.
 */
#include "bench/screenshot_image.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace bench {
namespace {

struct Rgb {
  std::uint8_t r, g, b;
};

// A small linear congruential generator, so every run draws the same image.
struct Random {
  std::uint32_t state;
  std::uint32_t next() { return state = state * 1664525u + 1013904223u; }
  // Returns 0 to n - 1 for a positive n. The low 8 bits are dropped because they repeat with short
  // periods in a generator modulo a power of two; the lowest merely alternates.
  int below(int n) { return static_cast<int>((next() >> 8) % static_cast<std::uint32_t>(n)); }
};

// Holds a reference, so the image must outlive the canvas, and its buffer must already have four
// bytes per pixel.
class Canvas {
 public:
  explicit Canvas(platform::Image& image) : image_(image) {}

  void fill(long x0, long y0, long w, long h, Rgb c) {
    // Clipping the ranges first means an off-screen part costs no iterations, and a negative width
    // or height draws nothing.
    for (long y = std::max(0L, y0); y < std::min(height(), y0 + h); ++y) {
      for (long x = std::max(0L, x0); x < std::min(width(), x0 + w); ++x) put(x, y, c, 255);
    }
  }

  // Blends `c` over the pixel with coverage `a` (0..255), as text rendering does.
  void put(long x, long y, Rgb c, int a) {
    if (x < 0 || y < 0 || x >= width() || y >= height()) return;
    // Rows are packed without padding: in an image 100 wide, pixel (3, 2) starts at byte (200 + 3)
    // * 4 = 812.
    std::uint8_t* p = &image_.rgba[(static_cast<std::size_t>(y) * image_.width + x) * 4];
    // Coverage 255 gives exactly the new colour and 0 keeps the old one; white over black at 128
    // gives 128.
    p[0] = static_cast<std::uint8_t>((c.r * a + p[0] * (255 - a)) / 255);
    p[1] = static_cast<std::uint8_t>((c.g * a + p[1] * (255 - a)) / 255);
    p[2] = static_cast<std::uint8_t>((c.b * a + p[2] * (255 - a)) / 255);
    p[3] = 255;
  }

  long width() const { return static_cast<long>(image_.width); }
  long height() const { return static_cast<long>(image_.height); }

 private:
  platform::Image& image_;
};

constexpr int kGlyphW = 14, kGlyphH = 22, kGlyphs = 60;
using Glyph = std::array<std::uint8_t, kGlyphW * kGlyphH>;

// Glyph-like coverage maps: a few strokes each, with soft edges.
std::array<Glyph, kGlyphs> makeGlyphs(Random& rnd) {
  std::array<Glyph, kGlyphs> glyphs{};
  for (auto& g : glyphs) {
    int strokes = 2 + rnd.below(3);
    for (int s = 0; s < strokes; ++s) {
      // End points fall in columns 2 to 11 and rows 3 to 18, inside the 14 by 22 cell.
      double x0 = 2 + rnd.below(10), y0 = 3 + rnd.below(16);
      double x1 = 2 + rnd.below(10), y1 = 3 + rnd.below(16);
      for (int y = 0; y < kGlyphH; ++y) {
        for (int x = 0; x < kGlyphW; ++x) {
          // The tiny addend prevents a division by zero when both end points coincide; the stroke
          // is then a dot.
          double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy + 1e-9;
          // Position of the nearest point along the stroke, clamped so that distances beyond an
          // end are measured to that end.
          double t = std::clamp(((x - x0) * dx + (y - y0) * dy) / len2, 0.0, 1.0);
          double d = std::hypot(x - (x0 + t * dx), y - (y0 + t * dy));
          // Full coverage up to 0.6 pixels from the stroke, fading to none at 1.6; a distance of
          // 1.1 gives 127.
          int cover = static_cast<int>(std::clamp(1.6 - d, 0.0, 1.0) * 255);
          auto& cell = g[y * kGlyphW + x];
          // Taking the maximum keeps a later stroke from erasing an earlier one where they cross.
          cell = static_cast<std::uint8_t>(std::max<int>(cell, cover));
        }
      }
    }
  }
  return glyphs;
}

void drawText(Canvas& canvas, const std::array<Glyph, kGlyphs>& glyphs, Random& rnd, long x0,
              long y0, long w, long h, Rgb ink) {
  // Lines are 34 pixels apart and drawn only if a whole glyph fits, so a height of 24 holds one
  // line.
  for (long line = y0; line + kGlyphH <= y0 + h; line += kGlyphH + 12) {
    // Shortens each line by up to a third for a ragged right edge. The added 1 keeps the argument
    // positive when the width is below 3.
    long end = x0 + w - rnd.below(static_cast<int>(w / 3) + 1);
    for (long x = x0; x + kGlyphW <= end;) {
      int word = 2 + rnd.below(9);
      // Glyphs advance by 12, two less than their width, so neighbouring cells overlap slightly.
      for (int i = 0; i < word && x + kGlyphW <= end; ++i, x += kGlyphW - 2) {
        const Glyph& g = glyphs[rnd.below(kGlyphs)];
        for (int gy = 0; gy < kGlyphH; ++gy) {
          for (int gx = 0; gx < kGlyphW; ++gx) {
            if (int a = g[gy * kGlyphW + gx]) canvas.put(x + gx, line + gy, ink, a);
          }
        }
      }
      x += kGlyphW;
    }
  }
}

// Smooth shapes with a little sensor noise, like a photograph.
void drawPhoto(Canvas& canvas, Random& rnd, long x0, long y0, long w, long h) {
  for (long y = 0; y < h; ++y) {
    for (long x = 0; x < w; ++x) {
      // Coordinates relative to the area make the shapes scale with its size.
      double u = static_cast<double>(x) / w, v = static_cast<double>(y) / h;
      double hill = std::sin(u * 9.0 + std::sin(v * 5.0) * 2.0) * std::cos(v * 7.0 - u * 3.0);
      // One draw from -6 to 6 per pixel, shared by the three channels, so the noise shifts
      // brightness rather than hue.
      int noise = rnd.below(13) - 6;
      auto channel = [&](double base, double amp) {
        // Clamping must precede the cast: low in the picture red can reach 210 + 53 + 6 = 269,
        // which does not fit a byte.
        return static_cast<std::uint8_t>(std::clamp(base + amp * hill + noise, 0.0, 255.0));
      };
      canvas.put(x0 + x, y0 + y,
                 {channel(90 + 120 * v, 60), channel(140 - 40 * u, 50), channel(200 - 150 * v, 40)},
                 255);
    }
  }
}

}  // namespace

platform::Image screenshotImage(std::size_t width, std::size_t height) {
  platform::Image image{width, height, std::vector<std::uint8_t>(width * height * 4)};
  Canvas canvas(image);
  Random rnd{20240611};
  const auto glyphs = makeGlyphs(rnd);
  const long w = canvas.width(), h = canvas.height();

  // Desktop: a vertical gradient.
  for (long y = 0; y < h; ++y) {
    // Runs from 60 to just under 140; halfway down it is 100, which makes green 90.
    auto shade = static_cast<std::uint8_t>(60 + 80 * y / std::max(1L, h));
    canvas.fill(0, y, w, 1, {shade, static_cast<std::uint8_t>(shade / 2 + 40), 120});
  }
  canvas.fill(0, 0, w, 48, {236, 236, 236});  // menu bar
  drawText(canvas, glyphs, rnd, 40, 14, w / 3, 24, {30, 30, 30});

  // An editor window: title bar, sidebar, text.
  const long ex = w / 20, ey = h / 12, ew = w * 11 / 20, eh = h * 3 / 4;
  canvas.fill(ex, ey, ew, eh, {255, 255, 255});
  for (long y = 0; y < 56; ++y) {
    auto shade = static_cast<std::uint8_t>(232 - y / 4);
    canvas.fill(ex, ey + y, ew, 1, {shade, shade, shade});
  }
  canvas.fill(ex, ey + 56, ew / 4, eh - 56, {243, 243, 246});
  drawText(canvas, glyphs, rnd, ex + 24, ey + 90, ew / 4 - 48, eh - 120, {70, 70, 90});
  drawText(canvas, glyphs, rnd, ex + ew / 4 + 40, ey + 90, ew * 3 / 4 - 80, eh - 120, {20, 20, 20});

  // A viewer window with a photograph and a caption.
  const long vx = w * 13 / 20, vy = h / 6, vw = w * 3 / 10, vh = h * 3 / 5;
  canvas.fill(vx, vy, vw, vh, {40, 40, 44});
  drawPhoto(canvas, rnd, vx + 20, vy + 60, vw - 40, vh * 2 / 3);
  drawText(canvas, glyphs, rnd, vx + 20, vy + 80 + vh * 2 / 3, vw - 40, vh / 4, {220, 220, 220});

  // A dock of flat, rounded-looking tiles.
  for (int i = 0; i < 14; ++i) {
    // Braced initializers are evaluated left to right, which fixes which draw becomes which
    // channel.
    Rgb tile{static_cast<std::uint8_t>(rnd.below(256)), static_cast<std::uint8_t>(rnd.below(256)),
             static_cast<std::uint8_t>(rnd.below(256))};
    // Fourteen steps of w / 28 fill the middle half. At width 896 tiles are 28 wide and 32 apart,
    // starting at 224.
    canvas.fill(w / 4 + i * (w / 28), h - 150, w / 32, 120, tile);
  }
  return image;
}

// No glyphs are drawn first, so the noise sequence differs from that of the photograph in the
// desktop scene despite the equal seed.
platform::Image photoImage(std::size_t width, std::size_t height) {
  platform::Image image{width, height, std::vector<std::uint8_t>(width * height * 4)};
  Canvas canvas(image);
  Random rnd{20240611};
  drawPhoto(canvas, rnd, 0, 0, canvas.width(), canvas.height());
  return image;
}

}  // namespace bench
