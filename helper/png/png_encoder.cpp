/*
 * Checks an image, picks one of two compressors for it and returns the finished PNG file.
 * encodePngReportingPath makes the choice, first by pixel count and then by the ratio a
 * ScreenDeflater estimates from sampled rows; encodePng wraps it and drops the path.
 * encodePngAlong runs the same check but lets the caller fix the path.
 */
#include "helper/png/png_encoder.h"

#include <limits>

#include "helper/png/libdeflate_png.h"
#include "helper/png/png_chunks.h"

namespace helper {
namespace {

constexpr std::size_t kBytesPerPixel = 4;
constexpr std::size_t kMaxSide = std::numeric_limits<std::int32_t>::max();

// Below this many pixels libdeflate is both smaller and, in absolute terms, fast enough.
constexpr std::size_t kScreenPathMinPixels = 256 * 256;
// Above this expected size (compressed / filtered bytes) the sample looks like a photograph,
// where libdeflate's matches and Paeth filter pay for their time.
constexpr double kScreenPathMaxRatio = 0.25;

bool writable(const platform::Image& image) {
  const std::size_t width = image.width;
  const std::size_t height = image.height;
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return false;
  const std::size_t rowBytes = width * kBytesPerPixel;
  // Dividing avoids a product of height and row size that could overflow. A 2 x 3 image has 8-byte
  // rows and needs 24 bytes: 25 still gives the quotient 3, but the remainder rejects it.
  return image.rgba.size() / rowBytes == height && image.rgba.size() % rowBytes == 0;
}

std::optional<std::vector<std::uint8_t>> writeScreenPng(const platform::Image& image,
                                                        const ScreenDeflater& deflater) {
  return writePngFile(image.width, image.height, deflater.compressBound(),
                      [&](std::uint8_t* out) { return deflater.compress(out); });
}

}  // namespace

std::optional<EncodedPng> encodePngReportingPath(const platform::Image& image) {
  if (!writable(image)) return std::nullopt;
  // 300 x 200 is 60,000 pixels, under the 65,536 needed, so such an image skips the sampling
  // altogether.
  if (image.width * image.height >= kScreenPathMinPixels) {
    // The constructor already samples the rows and builds the codes, which compress() then reuses;
    // it keeps a pointer to the pixels, so `image` must outlive it.
    const ScreenDeflater deflater(image.rgba.data(), image.width, image.height, bestSimdLevel());
    if (deflater.estimatedRatio() <= kScreenPathMaxRatio) {
      auto file = writeScreenPng(image, deflater);
      // A failure here is final: libdeflate is not tried as a second chance.
      if (!file) return std::nullopt;
      return EncodedPng{std::move(*file), PngPath::kScreen};
    }
  }
  auto file = encodePngThroughLibdeflate(image);
  if (!file) return std::nullopt;
  return EncodedPng{std::move(*file), PngPath::kLibdeflate};
}

std::optional<std::vector<std::uint8_t>> encodePng(const platform::Image& image) {
  auto encoded = encodePngReportingPath(image);
  if (!encoded) return std::nullopt;
  // Without the move, returning a member of `encoded` would copy the whole file.
  return std::move(encoded->file);
}

std::optional<std::vector<std::uint8_t>> encodePngAlong(const platform::Image& image, PngPath path,
                                                        SimdLevel simd) {
  if (!writable(image)) return std::nullopt;
  if (path == PngPath::kLibdeflate) return encodePngThroughLibdeflate(image);
  return writeScreenPng(image, ScreenDeflater(image.rgba.data(), image.width, image.height, simd));
}

}  // namespace helper
