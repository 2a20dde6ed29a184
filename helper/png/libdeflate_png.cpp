#include "helper/png/libdeflate_png.h"

#include <libdeflate.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "helper/png/png_chunks.h"

namespace helper {
namespace {

constexpr std::size_t kBytesPerPixel = 4;

// libdeflate's fastest level: on screenshots the row filters do most of the work, and the
// higher levels cost several times the time for a few percent of size.
constexpr int kCompressionLevel = 1;

enum Filter : std::uint8_t { kSub = 1, kUp = 2, kPaeth = 4 };

std::uint8_t paethPredictor(int a, int b, int c) {
  int p = b - c;
  int q = a - c;
  int pa = p < 0 ? -p : p;
  int pb = q < 0 ? -q : q;
  int pc = p + q < 0 ? -(p + q) : p + q;
  int pred = pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
  return static_cast<std::uint8_t>(pred);
}

// The magnitude of a filtered byte read as a signed value: the usual estimate of how well a
// row will compress is the sum of these (smaller is better).
int magnitude(std::uint8_t residual) {
  int v = static_cast<std::int8_t>(residual);
  return v < 0 ? -v : v;
}

struct Estimate {
  std::uint32_t sub = 0, up = 0, paeth = 0;
};

// Estimates the three filters on one 64-byte block of every 256, in one pass that writes
// nothing: a full evaluation would cost more than the filtering itself, and rows of a
// screenshot are uniform enough for a sample to pick the same filter.
constexpr std::size_t kSampleBlock = 64;
constexpr std::size_t kSampleStride = 256;

Estimate estimate(const std::uint8_t* cur, const std::uint8_t* prev, std::size_t n) {
  Estimate e;
  for (std::size_t start = kBytesPerPixel; start < n; start += kSampleStride) {
    const std::size_t end = std::min(n, start + kSampleBlock);
    std::uint32_t sub = 0, up = 0, paeth = 0;
    for (std::size_t i = start; i < end; ++i) {
      const std::uint8_t left = cur[i - kBytesPerPixel];
      sub += magnitude(cur[i] - left);
      up += magnitude(cur[i] - prev[i]);
      paeth += magnitude(cur[i] - paethPredictor(left, prev[i], prev[i - kBytesPerPixel]));
    }
    e.sub += sub, e.up += up, e.paeth += paeth;
  }
  return e;
}

void filterSub(const std::uint8_t* cur, std::uint8_t* out, std::size_t n) {
  std::memcpy(out, cur, kBytesPerPixel);
  for (std::size_t i = kBytesPerPixel; i < n; ++i) out[i] = cur[i] - cur[i - kBytesPerPixel];
}

void filterUp(const std::uint8_t* cur, const std::uint8_t* prev, std::uint8_t* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = cur[i] - prev[i];
}

void filterPaeth(const std::uint8_t* cur, const std::uint8_t* prev, std::uint8_t* out,
                 std::size_t n) {
  for (std::size_t i = 0; i < kBytesPerPixel; ++i) out[i] = cur[i] - prev[i];
  for (std::size_t i = kBytesPerPixel; i < n; ++i) {
    out[i] = cur[i] - paethPredictor(cur[i - kBytesPerPixel], prev[i], prev[i - kBytesPerPixel]);
  }
}

// Writes the filter byte and the filtered row (n bytes) to `out`. The first row has no row
// above, so it always takes Sub. Ties go to Up, then Sub: they are the cheapest to decode.
void filterRow(const std::uint8_t* cur, const std::uint8_t* prev, std::size_t n,
               std::uint8_t* out) {
  if (!prev) {
    out[0] = kSub;
    filterSub(cur, out + 1, n);
    return;
  }
  const Estimate e = estimate(cur, prev, n);
  if (e.up <= e.sub && e.up <= e.paeth) {
    out[0] = kUp;
    filterUp(cur, prev, out + 1, n);
  } else if (e.sub <= e.paeth) {
    out[0] = kSub;
    filterSub(cur, out + 1, n);
  } else {
    out[0] = kPaeth;
    filterPaeth(cur, prev, out + 1, n);
  }
}

// A buffer for the filtered rows, left uninitialised (every byte gets written) and backed by
// huge pages where the kernel offers them: the 60 MB of a 5K capture would otherwise cost
// 15,000 page faults, as much time as filtering it.
class RowBuffer {
 public:
  static constexpr std::size_t kHugePage = std::size_t{2} << 20;

  explicit RowBuffer(std::size_t size)
      : capacity_((size + kHugePage - 1) / kHugePage * kHugePage),
        data_(static_cast<std::uint8_t*>(std::aligned_alloc(kHugePage, capacity_))) {
    if (data_) madvise(data_.get(), capacity_, MADV_HUGEPAGE);  // only a hint
  }
  std::uint8_t* get() const { return data_.get(); }

 private:
  struct Free {
    void operator()(std::uint8_t* p) const { std::free(p); }
  };
  std::size_t capacity_;
  std::unique_ptr<std::uint8_t, Free> data_;
};

}  // namespace

std::optional<std::vector<std::uint8_t>> encodePngThroughLibdeflate(const platform::Image& image) {
  const std::size_t width = image.width;
  const std::size_t height = image.height;
  const std::size_t rowBytes = width * kBytesPerPixel;
  const std::size_t filteredSize = height * (rowBytes + 1);
  RowBuffer filtered(filteredSize);
  if (!filtered.get()) return std::nullopt;
  const std::uint8_t* pixels = image.rgba.data();
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* cur = pixels + y * rowBytes;
    filterRow(cur, y == 0 ? nullptr : cur - rowBytes, rowBytes,
              filtered.get() + y * (rowBytes + 1));
  }

  std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> compressor(
      libdeflate_alloc_compressor(kCompressionLevel), libdeflate_free_compressor);
  if (!compressor) return std::nullopt;
  const std::size_t bound = libdeflate_zlib_compress_bound(compressor.get(), filteredSize);
  return writePngFile(width, height, bound, [&](std::uint8_t* out) {
    return libdeflate_zlib_compress(compressor.get(), filtered.get(), filteredSize, out, bound);
  });
}

}  // namespace helper
