// PNG and Base64 of screenshots: our writer (which picks the screen deflate or libdeflate per
// image) against libpng at its default settings, in the same run. Images: the synthetic 5K
// screenshot, screenshots of Debian applications under Xvfb (bench/data), a photograph-like
// picture and a small crop. Each benchmark reports the PNG's size in "png_bytes"; ours also
// reports "screen_path" (1 when the screen deflate wrote it, 0 for libdeflate).
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/screenshot_image.h"
#include "common/text/base64.h"
#include "helper/png/png_base64.h"
#include "helper/png/png_decoder.h"
#include "helper/png/png_encoder.h"

namespace {

// Encodes in memory as 8-bit RGBA. No compression level or filter is set, so libpng's defaults
// apply, and any libpng error ends the process.
std::vector<std::uint8_t> libpngEncode(const platform::Image& image) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // With no error handlers given, libpng reports an error by jumping back here, where setjmp then
  // returns non-zero. This must be set before the calls below, which may jump.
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
  // libpng keeps only the row pointers, so this vector and the image must outlive png_write_png.
  std::vector<png_bytep> rows(image.height);
  for (std::size_t y = 0; y < image.height; ++y) {
    // Rows are tightly packed at four bytes a pixel: in a 240-pixel-wide image, row 2 starts at
    // byte 1920. The cast is needed because libpng takes non-const rows.
    rows[y] = const_cast<png_bytep>(&image.rgba[y * image.width * 4]);
  }
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

platform::Image readPng(const std::string& name) {
  std::ifstream file(std::string(BENCH_DATA_DIR) + "/" + name, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});
  auto image = helper::decodePng(bytes);
  if (!image) std::abort();
  return std::move(*image);
}

// Copies the top-left corner. The source must be at least `width` by `height`, since nothing here
// checks it.
platform::Image crop(const platform::Image& from, std::size_t width, std::size_t height) {
  platform::Image image{width, height, std::vector<std::uint8_t>(width * height * 4)};
  for (std::size_t y = 0; y < height; ++y) {
    // The source advances by its own full width and the target by the cropped one, so the offsets
    // differ from row 1 on.
    const auto* row = &from.rgba[y * from.width * 4];
    std::copy(row, row + width * 4, &image.rgba[y * width * 4]);
  }
  return image;
}

void reportSize(benchmark::State& state, const platform::Image& image, std::size_t pngBytes) {
  state.counters["png_bytes"] = static_cast<double>(pngBytes);
  state.counters["megapixels_per_s"] = benchmark::Counter(
      static_cast<double>(image.width * image.height) / 1e6, benchmark::Counter::kIsRate);
}

// The timed loop covers both encoding and Base64. The PNG is encoded once more after the loop,
// untimed, to learn its size and path.
void ours(benchmark::State& state, const platform::Image* image) {
  for (auto _ : state) {
    auto text = helper::pngBase64(*image);
    benchmark::DoNotOptimize(text);
  }
  const auto encoded = helper::encodePngReportingPath(*image);
  reportSize(state, *image, encoded->file.size());
  state.counters["screen_path"] = encoded->path == helper::PngPath::kScreen;
}

// Base64 is included so that both sides are timed on the same work, from pixels to text.
void libpngDefault(benchmark::State& state, const platform::Image* image) {
  for (auto _ : state) {
    auto text = base64::encode(libpngEncode(*image));
    benchmark::DoNotOptimize(text);
  }
  reportSize(state, *image, libpngEncode(*image).size());
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Kept in a variable because it is used twice, whole and as the source of the small crop.
  const platform::Image browser = readPng("browser.png");
  const std::pair<std::string, platform::Image> images[] = {
      {"synthetic_5k", bench::screenshotImage(5120, 2880)},
      {"xvfb_desktop", readPng("desktop.png")},
      {"xvfb_browser", browser},
      {"xvfb_editor", readPng("editor.png")},
      {"photo", bench::photoImage(1920, 1080)},
      {"small_crop", crop(browser, 240, 160)},
  };
  // `image` refers to the array element itself, so the address registered below stays valid after
  // the loop moves on.
  for (const auto& [name, image] : images) {
    for (auto [side, run] :
         {std::pair{"ours", &ours}, std::pair{"libpng_default", &libpngDefault}}) {
      // Names combine image and side, as in "photo/ours". Only a pointer is stored, so `images`
      // must live until the benchmarks have run.
      benchmark::RegisterBenchmark((name + "/" + side).c_str(), run, &image)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
