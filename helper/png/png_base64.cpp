/*
 * Chains encodePng and base64::encode, passing on an absent PNG as an absent string.
 */
#include "helper/png/png_base64.h"

#include "common/text/base64.h"
#include "helper/png/png_encoder.h"

namespace helper {

std::optional<std::string> pngBase64(const platform::Image& image) {
  auto png = encodePng(image);
  if (!png) return std::nullopt;
  return base64::encode(*png);
}

}  // namespace helper
