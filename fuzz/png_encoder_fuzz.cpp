// Random images through every PNG encoding path: each file must decode through libspng to
// exactly the input pixels, and the vector and portable screen paths must write the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "helper/png/png_decoder.h"
#include "helper/png/png_encoder.h"

namespace {

// The first two bytes give the size (up to 128 x 32 pixels: rows long enough for more than one
// vector step and one longest match, images small enough for many runs a second); the rest describe
// the pixels: a byte below 0x80 repeats the pixel before as often as it says, any other byte starts
// a new pixel from the next four. When the bytes run out the last pixel fills the rest, so that
// images have the long runs the screen path turns into matches.
platform::Image imageFrom(const std::uint8_t* data, std::size_t size) {
  platform::Image image;
  image.width = std::size_t{data[0]} % 128 + 1;
  image.height = std::size_t{data[1]} % 32 + 1;
  image.rgba.resize(image.width * image.height * 4);
  std::size_t at = 2;
  std::uint8_t pixel[4] = {0, 0, 0, 0};
  for (std::size_t i = 0; i < image.width * image.height;) {
    std::size_t repeat = image.width * image.height;
    if (at < size && data[at] < 0x80) {
      repeat = data[at++] + std::size_t{1};
    } else if (at < size) {
      for (int c = 0; c < 4; ++c) pixel[c] = at + 1 + c < size ? data[at + 1 + c] : 0;
      at += 5;
      repeat = 1;
    }
    for (; repeat != 0 && i < image.width * image.height; --repeat, ++i) {
      std::memcpy(&image.rgba[i * 4], pixel, 4);
    }
  }
  return image;
}

void expectRoundTrip(const platform::Image& image,
                     const std::optional<std::vector<std::uint8_t>>& png) {
  if (!png) std::abort();
  const auto decoded = helper::decodePng(*png);
  if (!decoded || decoded->width != image.width || decoded->height != image.height ||
      decoded->rgba != image.rgba) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const platform::Image image = imageFrom(data, size);
  const auto portable =
      helper::encodePngAlong(image, helper::PngPath::kScreen, helper::SimdLevel::kPortable);
  const auto vector = helper::encodePngAlong(image, helper::PngPath::kScreen);
  expectRoundTrip(image, portable);
  if (vector != portable) std::abort();
  expectRoundTrip(image, helper::encodePngAlong(image, helper::PngPath::kLibdeflate));
  expectRoundTrip(image, helper::encodePng(image));
  return 0;
}
