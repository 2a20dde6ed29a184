// Length-limited canonical Huffman codes, in the form a deflate writer puts out.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace helper {

struct HuffmanCode {
  std::vector<std::uint8_t> lengths;  // 0 for a symbol that never occurs
  std::vector<std::uint16_t> codes;   // bit-reversed: deflate sends codes from the top bit first
};

// A code for symbols with the frequencies `counts` whose lengths are at most `maxLength`.
// Every symbol with a non-zero count gets a code; when only one does, it gets one bit so
// that a decoder still sees a code. Lengths over the limit are avoided by halving the counts
// and building again: the code stays a Huffman tree, so it stays complete.
HuffmanCode buildHuffmanCode(std::span<const std::uint32_t> counts, int maxLength);

}  // namespace helper
