#include "helper/platform/gnome/window_picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "helper/platform/gnome/screencast.h"

namespace platform::gnome {
namespace {

std::size_t pixels(double logical, double scale, std::size_t limit) {
  const double value = std::round(logical * scale);
  if (value <= 0) return 0;
  return std::min(static_cast<std::size_t>(value), limit);
}

}  // namespace

Image cropToFrame(const Image& recorded, const ShellWindow& window, double scale) {
  const auto left = pixels(window.frame.x - window.buffer.x, scale, recorded.width);
  const auto top = pixels(window.frame.y - window.buffer.y, scale, recorded.height);
  const auto width = pixels(window.frame.width, scale, recorded.width - left);
  const auto height = pixels(window.frame.height, scale, recorded.height - top);
  Image cropped{width, height, std::vector<std::uint8_t>(width * height * 4)};
  for (std::size_t y = 0; y < height; ++y) {
    std::memcpy(cropped.rgba.data() + y * width * 4,
                recorded.rgba.data() + ((top + y) * recorded.width + left) * 4, width * 4);
  }
  return cropped;
}

Image windowPicture(GDBusConnection* bus, const ShellWindow& window, double scale,
                    std::chrono::milliseconds limit) {
  return cropToFrame(recordOneFrame(bus, RecordedWindow{window.id}, limit), window, scale);
}

}  // namespace platform::gnome
