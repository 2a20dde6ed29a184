// The form in which captures reach the agent: a PNG file as Base64 text.
#pragma once

#include <optional>
#include <string>

#include "helper/platform/screen_capture.h"

namespace helper {

// `image` as a PNG, Base64-encoded without line breaks; absent when PNG encoding fails.
std::optional<std::string> pngBase64(const platform::Image& image);

}  // namespace helper
