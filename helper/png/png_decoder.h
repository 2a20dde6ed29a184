// Reading PNG files (any colour type and depth) into 8-bit RGBA images, through libspng.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "helper/platform/screen_capture.h"

namespace helper {

// The pixels of the PNG file `bytes`; absent when it is not a PNG libspng can decode fully.
std::optional<platform::Image> decodePng(std::span<const std::uint8_t> bytes);

}  // namespace helper
