// Reading the pictures in capture replies.
#pragma once

#include <gtest/gtest.h>

#include <boost/json/object.hpp>
#include <cstdint>
#include <string_view>
#include <vector>

#include "helper/png/png_decoder.h"

namespace helper_test {

inline std::vector<std::uint8_t> base64Decode(std::string_view text) {
  std::vector<std::uint8_t> out;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    int v = c >= 'A' && c <= 'Z'   ? c - 'A'
            : c >= 'a' && c <= 'z' ? c - 'a' + 26
            : c >= '0' && c <= '9' ? c - '0' + 52
            : c == '+'             ? 62
            : c == '/'             ? 63
                                   : -1;
    if (v < 0) continue;  // padding
    bits = bits << 6 | static_cast<std::uint32_t>(v);
    if ((count += 6) >= 8) out.push_back(static_cast<std::uint8_t>(bits >> (count -= 8)));
  }
  return out;
}

// The picture under "png_base64", checked against "width" and "height".
inline platform::Image decodeReplyImage(const boost::json::object& result) {
  const auto image = helper::decodePng(base64Decode(result.at("png_base64").as_string()));
  if (!image) {
    ADD_FAILURE() << "png_base64 is no PNG";
    return {};
  }
  EXPECT_EQ(image->width, result.at("width").to_number<std::size_t>());
  EXPECT_EQ(image->height, result.at("height").to_number<std::size_t>());
  return *image;
}

// 0xRRGGBB of the pixel at (x, y); 0xFF000000 beyond the picture or when not opaque.
inline std::uint32_t pixelAt(const platform::Image& image, std::size_t x, std::size_t y) {
  if (x >= image.width || y >= image.height) return 0xFF000000;
  const std::uint8_t* p = &image.rgba[(y * image.width + x) * 4];
  if (p[3] != 255) return 0xFF000000;
  return std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
}

}  // namespace helper_test
