// The PNG writer, Base64 and the PNG reader, checked against libspng as an independent reader.
#include <gtest/gtest.h>
#include <spng.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "common/text/base64.h"
#include "helper/png/huffman_code.h"
#include "helper/png/png_base64.h"
#include "helper/png/png_decoder.h"
#include "helper/png/png_encoder.h"

namespace {

using helper::decodePng;
using helper::encodePng;
using platform::Image;

// Encodes generated pictures and reads them back with libspng as well as with the project's
// decoder, so that matching mistakes in encoder and decoder cannot hide each other. The pictures
// come from pattern and draw, which use fixed seeds and so give the same pixels in each run, and
// spngDecode turns a file back into RGBA for comparison. Base64 and the Huffman code builder are
// tested on their own. The decoder is also given a colour type the encoder tests do not use, and
// input it must refuse.
std::vector<std::uint8_t> bytesOf(std::string_view s) {
  return {s.begin(), s.end()};
}

// The inputs cover each remainder of the length by three: one byte left over gives two "=", two
// bytes give one, and a full group gives none.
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
  for (const auto& [in, out] : cases) EXPECT_EQ(base64::encode(bytesOf(in)), out) << in;
}

TEST(Base64, EveryByteValueAndNoLineBreaks) {
  // The length is a multiple of three, so the text needs no padding: 768 bytes become 1024
  // characters. The cast below wraps, which repeats 0 to 255 three times.
  std::vector<std::uint8_t> all(256 * 3);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(i);
  const std::string text = base64::encode(all);
  EXPECT_EQ(text.size(), all.size() / 3 * 4);
  EXPECT_EQ(text.find_first_of("\r\n="), std::string::npos);
  EXPECT_EQ(text.substr(0, 8), "AAECAwQF");
  // The last three bytes are 253, 254 and 255, whose 24 bits split into the values 63, 31, 59 and
  // 63.
  EXPECT_EQ(text.substr(text.size() - 4), "/f7/");
}

// Deterministic pixels with a mix of what screenshots hold, so every row filter gets chosen.
Image pattern(std::size_t width, std::size_t height) {
  Image image{width, height, std::vector<std::uint8_t>(width * height * 4)};
  std::uint32_t seed = 12345;
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      std::uint8_t* p = &image.rgba[(y * width + x) * 4];
      // Unsigned overflow wraps by definition, so the sequence is the same on each platform. It
      // advances for flat and gradient pixels too.
      seed = seed * 1664525 + 1013904223;
      // In each group of seven rows, rows 0 and 1 are flat, 2 and 3 a gradient and 4 to 6 noise.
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
  // The deleter frees the context on each way out. The EXPECT checks below do not leave the
  // function, because it returns a value.
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(0), spng_ctx_free);
  EXPECT_EQ(spng_set_png_buffer(ctx.get(), png.data(), png.size()), 0);
  EXPECT_EQ(spng_get_ihdr(ctx.get(), &ihdr), 0);
  std::size_t size = 0;
  // The size is asked for after the header is read, and the output buffer must be at least that
  // large: four bytes per pixel in RGBA8.
  EXPECT_EQ(spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size), 0);
  std::vector<std::uint8_t> out(size);
  EXPECT_EQ(spng_decode_image(ctx.get(), out.data(), size, SPNG_FMT_RGBA8, 0), 0);
  return out;
}

TEST(PngEncoder, RoundTripsThroughLibspng) {
  // Single pixels, columns and rows leave row filters without a left or an upper neighbour, and
  // the larger sizes reach all three bands of the pattern.
  const std::pair<std::size_t, std::size_t> sizes[] = {{1, 1}, {1, 9},     {9, 1},
                                                       {3, 5}, {201, 100}, {640, 37}};
  for (const auto& [w, h] : sizes) {
    const Image image = pattern(w, h);
    const auto png = encodePng(image);
    // Stops the test before the empty optional is dereferenced.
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

// Pictures of the kinds the two encoding paths must handle, drawn from a seed.
enum class Content { kOneColour, kNoise, kGradient, kText };

// The seed advances once per pixel whatever the content, so each picture depends on its size and
// content alone.
Image draw(std::size_t width, std::size_t height, Content content) {
  Image image{width, height, std::vector<std::uint8_t>(width * height * 4)};
  std::uint32_t seed = 99;
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      std::uint8_t* p = &image.rgba[(y * width + x) * 4];
      seed = seed * 1664525 + 1013904223;
      switch (content) {
        case Content::kOneColour:
          p[0] = 30, p[1] = 120, p[2] = 200, p[3] = 255;
          break;
        case Content::kNoise:
          // All four bytes are random, alpha included, which leaves little for compression to
          // find.
          std::memcpy(p, &seed, 4);
          break;
        case Content::kGradient:
          p[0] = static_cast<std::uint8_t>(x), p[1] = static_cast<std::uint8_t>(y);
          p[2] = static_cast<std::uint8_t>(x + y), p[3] = static_cast<std::uint8_t>(255 - x / 3);
          break;
        case Content::kText: {  // dark strokes on white in lines, with soft edges
          // Rows 3 to 9 of each twelve hold ink and the others are the gap between lines. At y =
          // 3, x = 2 gives 23 % 11 = 1, which is a stroke, while x = 1 gives 16 % 11 = 5, which
          // stays white.
          const bool ink = (y % 12) > 2 && (y % 12) < 10 && ((x * 7 + y * 3) % 11) < 3;
          // The top four bits of the seed are 0 to 15, so ink levels run from 20 to 140.
          const auto level = static_cast<std::uint8_t>(ink ? 20 + (seed >> 28) * 8 : 255);
          p[0] = level, p[1] = level, p[2] = level, p[3] = 255;
          break;
        }
      }
    }
  }
  return image;
}

TEST(PngEncoder, EveryPathRoundTripsThroughLibspng) {
  // Widths around the 8-pixel (32-byte) vector step and past one 258-byte match; heights with
  // and without rows outside the histogram's sample.
  const std::pair<std::size_t, std::size_t> sizes[] = {{1, 1}, {7, 3},   {8, 17},
                                                       {9, 1}, {65, 33}, {300, 40}};
  const Content contents[] = {Content::kOneColour, Content::kNoise, Content::kGradient,
                              Content::kText};
  // The order matters: the first two entries differ only in the SIMD level, and their files are
  // compared byte for byte below.
  const std::pair<helper::PngPath, helper::SimdLevel> paths[] = {
      {helper::PngPath::kScreen, helper::SimdLevel::kPortable},
      {helper::PngPath::kScreen, helper::bestSimdLevel()},
      {helper::PngPath::kLibdeflate, helper::SimdLevel::kPortable},
  };
  for (const auto& [w, h] : sizes) {
    for (Content content : contents) {
      const Image image = draw(w, h, content);
      const std::string what = std::to_string(w) + "x" + std::to_string(h) + " content " +
                               std::to_string(static_cast<int>(content));
      std::vector<std::vector<std::uint8_t>> files;
      for (const auto& [path, simd] : paths) {
        // The path is forced here, so small images go through the screen path too, which the
        // encoder's own choice would not give them.
        const auto png = helper::encodePngAlong(image, path, simd);
        ASSERT_TRUE(png) << what;
        spng_ihdr ihdr{};
        EXPECT_EQ(spngDecode(*png, ihdr), image.rgba) << what;
        files.push_back(*png);
      }
      // Decoding to the right pixels is not enough, since two different files can hold the same
      // picture. Output must not depend on the processor it was made on.
      EXPECT_EQ(files[0], files[1]) << what << ": the vector path wrote other bytes";
    }
  }
}

// The two text cases differ in size alone and the 1280 × 800 cases in content alone, so each
// influence on the choice is seen separately. The files are decoded as well, because a right
// choice says nothing about the bytes.
TEST(PngEncoder, ChoosesLibdeflateForSmallImagesAndPhotographs) {
  const std::tuple<std::size_t, std::size_t, Content, helper::PngPath> cases[] = {
      {64, 64, Content::kText, helper::PngPath::kLibdeflate},
      {1280, 800, Content::kText, helper::PngPath::kScreen},
      {1280, 800, Content::kOneColour, helper::PngPath::kScreen},
      {1280, 800, Content::kNoise, helper::PngPath::kLibdeflate},
  };
  for (const auto& [w, h, content, expected] : cases) {
    const Image image = draw(w, h, content);
    const auto encoded = helper::encodePngReportingPath(image);
    ASSERT_TRUE(encoded);
    EXPECT_EQ(encoded->path, expected) << w << "x" << h << " " << static_cast<int>(content);
    spng_ihdr ihdr{};
    EXPECT_EQ(spngDecode(encoded->file, ihdr), image.rgba);
  }
}

// Checks that `code` is a complete prefix code within `maxLength` bits for the used symbols.
void expectCompleteCode(const helper::HuffmanCode& code, const std::vector<std::uint32_t>& counts,
                        int maxLength) {
  // The Kraft sum adds 2^-length for each used symbol and is exactly 1 when no bit pattern is left
  // over. Lengths 1, 2, 3 and 3 give 0.5 + 0.25 + 0.125 + 0.125. These are sums of powers of two,
  // which a double holds exactly.
  double kraft = 0;
  for (std::size_t s = 0; s < counts.size(); ++s) {
    EXPECT_EQ(code.lengths[s] != 0, counts[s] != 0) << s;
    EXPECT_LE(code.lengths[s], maxLength) << s;
    if (code.lengths[s] != 0) kraft += 1.0 / (1u << code.lengths[s]);
  }
  EXPECT_DOUBLE_EQ(kraft, 1.0);
  for (std::size_t a = 0; a < counts.size(); ++a) {
    for (std::size_t b = 0; b < counts.size(); ++b) {
      // Only a code of equal or smaller length can be a prefix, and the reverse pair has its own
      // turn in the loops. Equal lengths are compared, which catches two symbols with the same
      // code.
      if (a == b || code.lengths[a] == 0 || code.lengths[b] == 0 ||
          code.lengths[a] > code.lengths[b]) {
        continue;
      }
      // Because of the reversal, a code's first bits are its lowest ones. For a length of 2 the
      // mask is 3 and keeps the first two bits of the longer code.
      const unsigned mask = (1u << code.lengths[a]) - 1;  // codes are stored bit-reversed
      EXPECT_NE(code.codes[a], code.codes[b] & mask) << a << " is a prefix of " << b;
    }
  }
}

TEST(HuffmanCode, IsCompleteAndPrefixFreeWithinTheLengthLimit) {
  std::vector<std::uint32_t> fibonacci{1, 1};  // skewed enough for a 30-deep tree unlimited
  while (fibonacci.size() < 30) fibonacci.push_back(fibonacci.end()[-1] + fibonacci.end()[-2]);
  // The second case has unused symbols between used ones. In the third, 286 equal counts are no
  // power of two, so lengths must be mixed to fill the code, for instance 226 of 8 bits and 60 of
  // 9.
  const std::vector<std::uint32_t> cases[] = {
      fibonacci,
      {0, 7, 0, 0, 3, 1, 1, 0},
      std::vector<std::uint32_t>(286, 1),
  };
  for (const auto& counts : cases)
    expectCompleteCode(helper::buildHuffmanCode(counts, 15), counts, 15);
  // The skewed counts must be squeezed into a much lower limit. That is possible because 7 bits
  // have room for 128 codes and there are 30 symbols.
  expectCompleteCode(helper::buildHuffmanCode(fibonacci, 7), fibonacci, 7);

  // Checked apart from the other cases, because a lone 1-bit code has a Kraft sum of 0.5 and would
  // not pass as complete.
  const std::vector<std::uint32_t> single{0, 0, 5};  // one symbol still gets a 1-bit code
  const auto code = helper::buildHuffmanCode(single, 15);
  EXPECT_EQ(code.lengths, (std::vector<std::uint8_t>{0, 0, 1}));
}

TEST(PngEncoder, WritesSignatureAndChunksInOrder) {
  const auto png = encodePng(pattern(16, 16));
  ASSERT_TRUE(png);
  const std::vector<std::uint8_t> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  ASSERT_GT(png->size(), signature.size());
  EXPECT_TRUE(std::equal(signature.begin(), signature.end(), png->begin()));
  std::vector<std::string> types;
  // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so it takes 12 bytes
  // plus its length. The condition keeps the length and type readable.
  for (std::size_t at = signature.size(); at + 12 <= png->size();) {
    const std::uint8_t* p = &(*png)[at];
    // Lengths are stored with the highest byte first. IHDR holds 13 bytes, so the walk goes from 8
    // to 33.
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
  // A 2 × 2 image needs exactly 16 bytes, and both neighbours of that are refused. The last width
  // is one above the largest that PNG allows, with no pixels attached so that the test need not
  // allocate them.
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
  // The 7 × 3 picture is encoded twice, so this also relies on the encoder giving the same bytes
  // for the same image.
  const Image image = pattern(7, 3);
  EXPECT_EQ(helper::pngBase64(image), base64::encode(*encodePng(image)));
}

TEST(PngDecoder, ConvertsOtherColourTypesToRgba) {
  // A 2 × 1 grey PNG written by libspng: one black and one white pixel.
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
  // Set before encoding, so that libspng collects the file in memory, from where it is fetched
  // below.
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
  // The caller owns the buffer libspng hands out and must release it with free, hence the deleter.
  std::unique_ptr<void, void (*)(void*)> buffer(spng_get_png_buffer(ctx.get(), &size, &error),
                                                free);
  ASSERT_TRUE(buffer);
  const auto* begin = static_cast<const std::uint8_t*>(buffer.get());
  const auto image = decodePng(std::vector<std::uint8_t>(begin, begin + size));
  ASSERT_TRUE(image);
  // Grey is copied into red, green and blue, and alpha is filled in as 255.
  EXPECT_EQ(image->rgba, (std::vector<std::uint8_t>{0, 0, 0, 255, 255, 255, 255, 255}));
}

TEST(PngDecoder, RejectsWhatIsNoWholePng) {
  const auto png = *encodePng(pattern(8, 8));
  std::vector<std::uint8_t> damaged = png;
  damaged[damaged.size() / 2] ^= 0x40;  // inside the IDAT: its CRC no longer matches
  // The cases fail for different reasons: no bytes, no signature, a file cut in half, and one of
  // full length with a single bit flipped.
  const std::vector<std::uint8_t> cases[] = {
      {},
      bytesOf("this is not a picture\n"),
      std::vector<std::uint8_t>(png.begin(), png.begin() + png.size() / 2),
      damaged,
  };
  for (const auto& bytes : cases) EXPECT_FALSE(decodePng(bytes)) << bytes.size();
}

}  // namespace
