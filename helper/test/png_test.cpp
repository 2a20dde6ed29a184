// The PNG writer, Base64 and the PNG reader, checked against libspng as an independent reader.
#include <gtest/gtest.h>
#include <spng.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "helper/png/base64.h"
#include "helper/png/png_base64.h"
#include "helper/png/png_decoder.h"
#include "helper/png/png_encoder.h"

namespace {

using helper::base64Encode;
using helper::decodePng;
using helper::encodePng;
using platform::Image;

std::vector<std::uint8_t> bytesOf(std::string_view s) {
  return {s.begin(), s.end()};
}

TEST(Base64, Rfc4648Vectors) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(base64Encode(bytesOf(in)), out) << in;
}

TEST(Base64, EveryByteValueAndNoLineBreaks) {
  std::vector<std::uint8_t> all(256 * 3);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(i);
  const std::string text = base64Encode(all);
  EXPECT_EQ(text.size(), all.size() / 3 * 4);
  EXPECT_EQ(text.find_first_of("\r\n="), std::string::npos);
  EXPECT_EQ(text.substr(0, 8), "AAECAwQF");
  EXPECT_EQ(text.substr(text.size() - 4), "/f7/");
}

// Deterministic pixels with a mix of what screenshots hold, so every row filter gets chosen.
Image pattern(std::size_t width, std::size_t height) {
  Image image{width, height, std::vector<std::uint8_t>(width * height * 4)};
  std::uint32_t seed = 12345;
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      std::uint8_t* p = &image.rgba[(y * width + x) * 4];
      seed = seed * 1664525 + 1013904223;
      if (y % 7 < 2) {  // flat band
        p[0] = 240, p[1] = 240, p[2] = 245, p[3] = 255;
      } else if (y % 7 < 4) {  // gradient
        p[0] = static_cast<std::uint8_t>(x * 3 + y), p[1] = static_cast<std::uint8_t>(y * 5);
        p[2] = static_cast<std::uint8_t>(x ^ y), p[3] = 255;
      } else {  // noise with translucent alpha
        p[0] = static_cast<std::uint8_t>(seed >> 24), p[1] = static_cast<std::uint8_t>(seed >> 16);
        p[2] = static_cast<std::uint8_t>(seed >> 8), p[3] = static_cast<std::uint8_t>(seed);
      }
    }
  }
  return image;
}

// Decodes with libspng directly, CRC checks on, to RGBA8.
std::vector<std::uint8_t> spngDecode(const std::vector<std::uint8_t>& png, spng_ihdr& ihdr) {
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(0), spng_ctx_free);
  EXPECT_EQ(spng_set_png_buffer(ctx.get(), png.data(), png.size()), 0);
  EXPECT_EQ(spng_get_ihdr(ctx.get(), &ihdr), 0);
  std::size_t size = 0;
  EXPECT_EQ(spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size), 0);
  std::vector<std::uint8_t> out(size);
  EXPECT_EQ(spng_decode_image(ctx.get(), out.data(), size, SPNG_FMT_RGBA8, 0), 0);
  return out;
}

TEST(PngEncoder, RoundTripsThroughLibspng) {
  const std::pair<std::size_t, std::size_t> sizes[] = {{1, 1}, {1, 9},     {9, 1},
                                                       {3, 5}, {201, 100}, {640, 37}};
  for (const auto& [w, h] : sizes) {
    const Image image = pattern(w, h);
    const auto png = encodePng(image);
    ASSERT_TRUE(png) << w << "x" << h;
    spng_ihdr ihdr{};
    EXPECT_EQ(spngDecode(*png, ihdr), image.rgba) << w << "x" << h;
    EXPECT_EQ(ihdr.width, w);
    EXPECT_EQ(ihdr.height, h);
    EXPECT_EQ(ihdr.bit_depth, 8);
    EXPECT_EQ(ihdr.color_type, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA);
    EXPECT_EQ(ihdr.interlace_method, 0);

    const auto decoded = decodePng(*png);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, w);
    EXPECT_EQ(decoded->height, h);
    EXPECT_EQ(decoded->rgba, image.rgba);
  }
}

TEST(PngEncoder, WritesSignatureAndChunksInOrder) {
  const auto png = encodePng(pattern(16, 16));
  ASSERT_TRUE(png);
  const std::vector<std::uint8_t> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  ASSERT_GT(png->size(), signature.size());
  EXPECT_TRUE(std::equal(signature.begin(), signature.end(), png->begin()));
  std::vector<std::string> types;
  for (std::size_t at = signature.size(); at + 12 <= png->size();) {
    const std::uint8_t* p = &(*png)[at];
    std::size_t length = std::size_t{p[0]} << 24 | std::size_t{p[1]} << 16 | p[2] << 8 | p[3];
    types.emplace_back(reinterpret_cast<const char*>(p + 4), 4);
    at += 12 + length;
    if (types.back() == "IEND") {
      EXPECT_EQ(at, png->size());
    }
  }
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
}

TEST(PngEncoder, RefusesImagesThatCannotBePngs) {
  const Image cases[] = {
      {0, 5, {}},
      {5, 0, {}},
      {2, 2, std::vector<std::uint8_t>(15)},  // one byte short
      {2, 2, std::vector<std::uint8_t>(17)},
      {std::size_t{1} << 31, 1, {}},
  };
  for (const auto& image : cases) {
    EXPECT_FALSE(encodePng(image)) << image.width << "x" << image.height;
    EXPECT_FALSE(helper::pngBase64(image));
  }
}

TEST(PngBase64, IsTheBase64OfThePng) {
  const Image image = pattern(7, 3);
  EXPECT_EQ(helper::pngBase64(image), base64Encode(*encodePng(image)));
}

TEST(PngDecoder, ConvertsOtherColourTypesToRgba) {
  // A 2 × 1 grey PNG written by libspng: one black and one white pixel.
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
  spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = 2;
  ihdr.height = 1;
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_GRAYSCALE;
  ASSERT_EQ(spng_set_ihdr(ctx.get(), &ihdr), 0);
  const std::uint8_t grey[] = {0, 255};
  ASSERT_EQ(spng_encode_image(ctx.get(), grey, sizeof grey, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE), 0);
  std::size_t size = 0;
  int error = 0;
  std::unique_ptr<void, void (*)(void*)> buffer(spng_get_png_buffer(ctx.get(), &size, &error),
                                                free);
  ASSERT_TRUE(buffer);
  const auto* begin = static_cast<const std::uint8_t*>(buffer.get());
  const auto image = decodePng(std::vector<std::uint8_t>(begin, begin + size));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->rgba, (std::vector<std::uint8_t>{0, 0, 0, 255, 255, 255, 255, 255}));
}

TEST(PngDecoder, RejectsWhatIsNoWholePng) {
  const auto png = *encodePng(pattern(8, 8));
  std::vector<std::uint8_t> damaged = png;
  damaged[damaged.size() / 2] ^= 0x40;  // inside the IDAT: its CRC no longer matches
  const std::vector<std::uint8_t> cases[] = {
      {},
      bytesOf("this is not a picture\n"),
      std::vector<std::uint8_t>(png.begin(), png.begin() + png.size() / 2),
      damaged,
  };
  for (const auto& bytes : cases) EXPECT_FALSE(decodePng(bytes)) << bytes.size();
}

}  // namespace
