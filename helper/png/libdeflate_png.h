// The general PNG path: each row gets the filter (Sub, Up or Paeth) that a cheap estimate
// favours, and the filtered rows go through libdeflate's general deflate in one zlib stream.
// It beats the screenshot path on small images and on photographs.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "helper/platform/screen_capture.h"

namespace helper {

// The PNG file of `image`, whose size the caller has checked; absent when libdeflate fails.
std::optional<std::vector<std::uint8_t>> encodePngThroughLibdeflate(const platform::Image& image);

}  // namespace helper
