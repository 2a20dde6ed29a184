// A zlib stream of PNG rows made for screenshots, written in one pass over the pixels. Each row
// takes the Up or the Sub filter, whichever leaves more zero bytes, and the filtered bytes go
// into one deflate block with Huffman codes built from a sample of the image's own rows. Runs
// of zeros (flat areas, rows equal to the one above) become a zero and matches at distance 1,
// found 32 bytes at a step (AVX2, where the processor has it); the few other bytes get one
// hash lookup each for an earlier copy (repeated glyphs) and are literals otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "helper/png/huffman_code.h"

namespace helper {

enum class SimdLevel { kPortable, kAvx2 };

// The widest level this processor runs.
SimdLevel bestSimdLevel();

class ScreenDeflater {
 public:
  // Samples the rows of `rgba` (width * height pixels, 8-bit RGBA) for the codes. The pixels
  // must outlive this object. Both levels write the same stream.
  ScreenDeflater(const std::uint8_t* rgba, std::size_t width, std::size_t height, SimdLevel simd);

  // The size the stream is expected to have, from the sample, over the size of the filtered
  // rows: how well this path suits the image.
  double estimatedRatio() const { return estimatedRatio_; }

  // The most bytes `compress` writes.
  std::size_t compressBound() const;

  // Writes the zlib stream (header, one deflate block, Adler-32 of the filtered rows) to `out`
  // and returns its size.
  std::size_t compress(std::uint8_t* out) const;

 private:
  const std::uint8_t* rgba_;
  std::size_t width_, height_;
  SimdLevel simd_;
  HuffmanCode literalLengthCode_, distanceCode_;
  double estimatedRatio_ = 0;
};

}  // namespace helper
