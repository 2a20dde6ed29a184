// The PNG container of an 8-bit RGBA image: signature, IHDR, one IDAT holding a zlib stream,
// IEND, each chunk with its CRC-32.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace helper {

// The file of a `width` x `height` image whose IDAT data `writeZlib(out)` writes to `out` (room
// for `zlibBound` bytes), returning its size, or 0 when it fails. Absent when it fails or the
// stream does not fit into one chunk.
std::optional<std::vector<std::uint8_t>> writePngFile(
    std::size_t width, std::size_t height, std::size_t zlibBound,
    const std::function<std::size_t(std::uint8_t*)>& writeZlib);

}  // namespace helper
