/*
 * Decodes and encodes single UTF-8 code points. decode() classifies the first byte through lead(),
 * then checks and folds in the continuation bytes, stopping at the first one that does not fit;
 * append() goes the other way and chooses the length by the size of the code point.
 */
#include "common/text/utf8.h"

namespace utf8 {
namespace {

// A lead byte: the length of its sequence, the range its second byte must lie in (later
// continuation bytes are always 0x80 to 0xBF), and what a continuation byte outside that range
// means.
struct Lead {
  std::size_t length;
  unsigned char low;
  unsigned char high;
  Status outOfRange;
};

constexpr Lead lead(unsigned char byte) {
  if (byte >= 0xC2 && byte <= 0xDF) return {2, 0x80, 0xBF, Status::Malformed};
  if (byte == 0xE0) return {3, 0xA0, 0xBF, Status::Overlong};
  // Must come before the 0xE1 to 0xEF test, which also covers 0xED and would let surrogates
  // through.
  if (byte == 0xED) return {3, 0x80, 0x9F, Status::Surrogate};
  if (byte >= 0xE1 && byte <= 0xEF) return {3, 0x80, 0xBF, Status::Malformed};
  if (byte == 0xF0) return {4, 0x90, 0xBF, Status::Overlong};
  if (byte >= 0xF1 && byte <= 0xF3) return {4, 0x80, 0xBF, Status::Malformed};
  if (byte == 0xF4) return {4, 0x80, 0x8F, Status::TooLarge};
  // Length 0 tells decode() that the byte starts no multi-byte sequence.
  return {0, 0, 0, Status::Malformed};
}

// Why a byte that is neither ASCII nor a lead byte starts no sequence.
constexpr Status notALead(unsigned char byte) {
  if (byte == 0xC0 || byte == 0xC1) return Status::Overlong;
  if (byte >= 0xF5 && byte <= 0xF7) return Status::TooLarge;
  return Status::Malformed;
}

constexpr bool isContinuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

}  // namespace

Decoded decode(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
  const unsigned char first = byte(0);
  if (first < 0x80) return {Status::Valid, first, 1};
  const Lead sequence = lead(first);
  if (sequence.length == 0) return {notALead(first), kReplacementCharacter, 1};
  const std::size_t available = text.size() - at;
  // Keeps the lead's payload bits: for length 3 the mask is 0x0F, so 0xE2 gives 2. With 0x82 and
  // 0xAC following, the value grows to 0x82 and then 0x20AC.
  char32_t codePoint = first & (0x7F >> sequence.length);
  for (std::size_t k = 1; k < sequence.length; ++k) {
    // Tested before the byte is read, which keeps the access inside the text.
    if (k == available) return {Status::Truncated, kReplacementCharacter, k};
    const unsigned char next = byte(k);
    const bool inRange =
        k == 1 ? next >= sequence.low && next <= sequence.high : isContinuation(next);
    if (!inRange) {
      // 0xE0 0x80 is Overlong, while 0xE0 0x41 is Malformed because 0x41 is no continuation byte.
      const Status status =
          k == 1 && isContinuation(next) ? sequence.outOfRange : Status::Malformed;
      // The length leaves out the offending byte, so a caller that advances by it decodes that
      // byte afresh.
      return {status, kReplacementCharacter, k};
    }
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  return {Status::Valid, codePoint, sequence.length};
}

// Each branch covers the range its form can hold; U+20AC takes the third and becomes 0xE2 0x82
// 0xAC.
void append(std::string& out, char32_t codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (codePoint >> 18));
    out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

}  // namespace utf8
