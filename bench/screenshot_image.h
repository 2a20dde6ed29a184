// A deterministic screenshot-like RGBA image for the PNG benchmarks: window chrome and flat
// panels, lines of anti-aliased text, gradients and a photo region; and a photograph alone.
#pragma once

#include <cstddef>

#include "helper/platform/screen_capture.h"

namespace bench {

platform::Image screenshotImage(std::size_t width, std::size_t height);

// A whole picture of the photograph that `screenshotImage` shows in its viewer window.
platform::Image photoImage(std::size_t width, std::size_t height);

}  // namespace bench
