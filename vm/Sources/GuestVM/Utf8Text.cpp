#include "GuestVM/Utf8Text.h"

namespace guestvm {
namespace {

// The range the second byte of a sequence must lie in, given its lead byte; the other
// continuation bytes are always 0x80 to 0xBF.
struct Lead {
  size_t length;  // 0: not a lead byte
  unsigned char low;
  unsigned char high;
};

Lead lead(unsigned char byte) {
  if (byte < 0x80) return {1, 0, 0};
  if (byte >= 0xC2 && byte <= 0xDF) return {2, 0x80, 0xBF};
  if (byte == 0xE0) return {3, 0xA0, 0xBF};
  if (byte == 0xED) return {3, 0x80, 0x9F};
  if (byte >= 0xE1 && byte <= 0xEF) return {3, 0x80, 0xBF};
  if (byte == 0xF0) return {4, 0x90, 0xBF};
  if (byte >= 0xF1 && byte <= 0xF3) return {4, 0x80, 0xBF};
  if (byte == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

}  // namespace

std::string repairUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    const Lead first = lead(static_cast<unsigned char>(bytes[i]));
    size_t valid = first.length == 0 ? 0 : 1;  // bytes of the sequence that fit so far
    while (valid > 0 && valid < first.length && i + valid < bytes.size()) {
      const auto byte = static_cast<unsigned char>(bytes[i + valid]);
      const unsigned char low = valid == 1 ? first.low : 0x80;
      const unsigned char high = valid == 1 ? first.high : 0xBF;
      if (byte < low || byte > high) break;
      ++valid;
    }
    if (valid > 0 && valid == first.length) {
      out.append(bytes.substr(i, valid));
      i += valid;
    } else {
      out.append("\xEF\xBF\xBD");
      i += valid > 0 ? valid : 1;
    }
  }
  return out;
}

}  // namespace guestvm
