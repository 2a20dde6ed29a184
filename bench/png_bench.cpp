// Encoding a 5K screenshot to PNG and Base64: our writer over libdeflate against libpng at its
// default settings, in the same run. Each benchmark reports the PNG's size in "png_bytes".
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/screenshot_image.h"
#include "helper/png/base64.h"
#include "helper/png/png_base64.h"
#include "helper/png/png_encoder.h"

namespace {

const platform::Image& image5K() {
  static const platform::Image image = bench::screenshotImage(5120, 2880);
  return image;
}

std::vector<std::uint8_t> libpngEncode(const platform::Image& image) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (!png || !info || setjmp(png_jmpbuf(png))) std::abort();
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t length) {
        auto* v = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
        v->insert(v->end(), data, data + length);
      },
      nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_bytep> rows(image.height);
  for (std::size_t y = 0; y < image.height; ++y) {
    rows[y] = const_cast<png_bytep>(&image.rgba[y * image.width * 4]);
  }
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

void reportSize(benchmark::State& state, std::size_t pngBytes) {
  state.counters["png_bytes"] = static_cast<double>(pngBytes);
  state.counters["megapixels_per_s"] = benchmark::Counter(
      static_cast<double>(image5K().width * image5K().height) / 1e6, benchmark::Counter::kIsRate);
}

void BM_PngBase64(benchmark::State& state) {
  const auto& image = image5K();
  for (auto _ : state) {
    auto text = helper::pngBase64(image);
    benchmark::DoNotOptimize(text);
  }
  reportSize(state, helper::encodePng(image)->size());
}

void BM_LibpngDefaultBase64(benchmark::State& state) {
  const auto& image = image5K();
  for (auto _ : state) {
    auto text = helper::base64Encode(libpngEncode(image));
    benchmark::DoNotOptimize(text);
  }
  reportSize(state, libpngEncode(image).size());
}

BENCHMARK(BM_PngBase64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibpngDefaultBase64)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
