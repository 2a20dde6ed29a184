// A PNG writer for 8-bit RGBA images, built for large screenshots: each row gets the filter
// that a cheap estimate favours, and the filtered rows go through libdeflate in one zlib stream.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "helper/platform/screen_capture.h"

namespace helper {

// The PNG file (signature, IHDR, one IDAT, IEND) of `image`; absent when the image cannot be
// written as a PNG (no pixels, a side over 2^31 - 1, a pixel buffer of the wrong size) or the
// compressor fails.
std::optional<std::vector<std::uint8_t>> encodePng(const platform::Image& image);

}  // namespace helper
