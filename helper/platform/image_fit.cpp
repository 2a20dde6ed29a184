#include "helper/platform/image_fit.h"

#include <algorithm>

namespace platform {

Image fitImage(Image content, const StreamConfiguration& configuration) {
  const std::size_t width = configuration.width ? configuration.width : content.width;
  const std::size_t height = configuration.height ? configuration.height : content.height;
  if ((width == content.width && height == content.height) || content.width == 0 ||
      content.height == 0) {
    return content;
  }
  Image out;
  out.width = width;
  out.height = height;
  out.rgba.assign(width * height * 4, 0);
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      std::size_t fromX = x, fromY = y;
      if (configuration.scalesToFit) {
        // Nearest neighbour: each output pixel takes the content pixel under its centre.
        fromX = std::min(content.width - 1, (2 * x + 1) * content.width / (2 * width));
        fromY = std::min(content.height - 1, (2 * y + 1) * content.height / (2 * height));
      } else if (x >= content.width || y >= content.height) {
        continue;
      }
      const auto* from = &content.rgba[(fromY * content.width + fromX) * 4];
      std::copy(from, from + 4, &out.rgba[(y * width + x) * 4]);
    }
  }
  return out;
}

}  // namespace platform
