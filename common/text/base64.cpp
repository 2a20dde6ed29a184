/*
 * Encodes bytes as Base64, three bytes to four characters, with a shorter last group handled
 * apart.
 */
#include "common/text/base64.h"

namespace base64 {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

std::string encode(std::span<const std::uint8_t> bytes) {
  // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters. Positions not
  // overwritten later remain as the '=' padding.
  std::string out((bytes.size() + 2) / 3 * 4, '=');
  char* o = out.data();
  const std::uint8_t* p = bytes.data();
  std::size_t whole = bytes.size() / 3;
  for (std::size_t i = 0; i < whole; ++i, p += 3, o += 4) {
    std::uint32_t v = std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
    o[0] = kAlphabet[v >> 18];
    o[1] = kAlphabet[(v >> 12) & 63];
    o[2] = kAlphabet[(v >> 6) & 63];
    o[3] = kAlphabet[v & 63];
  }
  switch (bytes.size() % 3) {
    case 1: {
      // The missing bytes count as zero bits: the single byte 0x4D gives indexes 19 and 16, hence
      // "TQ==".
      std::uint32_t v = std::uint32_t{p[0]} << 16;
      o[0] = kAlphabet[v >> 18];
      o[1] = kAlphabet[(v >> 12) & 63];
      break;
    }
    case 2: {
      std::uint32_t v = std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8;
      o[0] = kAlphabet[v >> 18];
      o[1] = kAlphabet[(v >> 12) & 63];
      o[2] = kAlphabet[(v >> 6) & 63];
      break;
    }
  }
  return out;
}

}  // namespace base64
