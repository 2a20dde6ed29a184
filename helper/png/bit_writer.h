// Writes a bit stream from the least significant bit of each byte up, as deflate orders it.
#pragma once

#include <cstdint>
#include <cstring>

namespace helper {

class BitWriter {
 public:
  // `out` must have room for every byte written plus 8: each put stores a whole word.
  explicit BitWriter(std::uint8_t* out) : out_(out) {}

  // Appends the low `count` bits of `value` (count <= 56 - 7, value without higher bits).
  void put(std::uint64_t value, unsigned count) {
    bits_ |= value << pending_;
    pending_ += count;
    std::memcpy(out_, &bits_, sizeof bits_);
    out_ += pending_ / 8;
    bits_ >>= pending_ & ~7u;
    pending_ &= 7;
  }

  // Pads with zero bits to a byte boundary; returns the end of the written bytes.
  std::uint8_t* finish() {
    if (pending_ != 0) put(0, 8 - pending_);
    return out_;
  }

 private:
  std::uint8_t* out_;
  std::uint64_t bits_ = 0;
  unsigned pending_ = 0;
};

}  // namespace helper
