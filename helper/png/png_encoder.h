// A PNG writer for 8-bit RGBA images, built for large screenshots. Two paths write the zlib
// stream: a specialised one for screen content (screen_deflate.h) and libdeflate's general
// deflate (libdeflate_png.h), chosen per image by its size and a sample of its rows.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "helper/platform/screen_capture.h"
#include "helper/png/screen_deflate.h"

namespace helper {

// The PNG file (signature, IHDR, one IDAT, IEND) of `image`; absent when the image cannot be
// written as a PNG (no pixels, a side over 2^31 - 1, a pixel buffer of the wrong size) or the
// compressor fails.
std::optional<std::vector<std::uint8_t>> encodePng(const platform::Image& image);

enum class PngPath { kScreen, kLibdeflate };

struct EncodedPng {
  std::vector<std::uint8_t> file;
  PngPath path;
};

// `encodePng`, also telling which path it took.
std::optional<EncodedPng> encodePngReportingPath(const platform::Image& image);

// The PNG file written along `path` (the screen path with `simd`), whatever the choice would
// be: for the tests and the benchmarks.
std::optional<std::vector<std::uint8_t>> encodePngAlong(const platform::Image& image, PngPath path,
                                                        SimdLevel simd = bestSimdLevel());

}  // namespace helper
