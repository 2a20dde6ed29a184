#include "helper/png/png_chunks.h"

#include <libdeflate.h>

#include <array>
#include <cstring>
#include <limits>
#include <memory>

namespace helper {
namespace {

constexpr std::array<std::uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr std::size_t kIhdrSize = 13;
constexpr std::size_t kChunkOverhead = 12;  // length, type, CRC
constexpr std::size_t kMaxChunkData = std::numeric_limits<std::int32_t>::max();

void putBigEndian(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

// Fills in the length, type and CRC of the chunk at `chunk` whose `size` data bytes are in
// place after its 8-byte head; returns the end of the chunk.
std::uint8_t* finishChunk(std::uint8_t* chunk, std::size_t size, const char (&type)[5]) {
  putBigEndian(chunk, static_cast<std::uint32_t>(size));
  std::memcpy(chunk + 4, type, 4);
  putBigEndian(chunk + 8 + size, libdeflate_crc32(0, chunk + 4, size + 4));
  return chunk + 8 + size + 4;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> writePngFile(
    std::size_t width, std::size_t height, std::size_t zlibBound,
    const std::function<std::size_t(std::uint8_t*)>& writeZlib) {
  const std::size_t capacity = kSignature.size() + 3 * kChunkOverhead + kIhdrSize + zlibBound;
  // Uninitialised: only the pages the stream fills are ever touched.
  std::unique_ptr<std::uint8_t[]> file(new std::uint8_t[capacity]);

  std::uint8_t* p = std::copy(kSignature.begin(), kSignature.end(), file.get());
  std::uint8_t* ihdr = p + 8;
  putBigEndian(ihdr, static_cast<std::uint32_t>(width));
  putBigEndian(ihdr + 4, static_cast<std::uint32_t>(height));
  ihdr[8] = 8;   // bit depth
  ihdr[9] = 6;   // colour type: RGBA
  ihdr[10] = 0;  // deflate
  ihdr[11] = 0;  // adaptive filtering
  ihdr[12] = 0;  // no interlace
  p = finishChunk(p, kIhdrSize, "IHDR");

  const std::size_t zlibSize = writeZlib(p + 8);
  if (zlibSize == 0 || zlibSize > kMaxChunkData) return std::nullopt;
  p = finishChunk(p, zlibSize, "IDAT");
  p = finishChunk(p, 0, "IEND");
  return std::vector<std::uint8_t>(file.get(), p);
}

}  // namespace helper
