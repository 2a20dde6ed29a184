/*
 * Converts text between UTF-8 and UTF-16 one code point at a time. Neither direction reports
 * failure, so a round trip of malformed text does not restore the original.
 */
#include "helper/platform/sim/utf16.h"

#include "common/text/utf8.h"

namespace sim {

std::u16string toUtf16(std::string_view text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    const utf8::Decoded decoded = utf8::decode(text, i);
    // A byte that starts no valid sequence becomes one U+FFFD.
    char32_t c = decoded.codePoint;
    i += decoded.status == utf8::Status::Valid ? decoded.length : 1;
    if (c < 0x10000) {
      out += static_cast<char16_t>(c);
    } else {
      // U+1F600 leaves 0xF600 here, which gives the pair 0xD83D, 0xDE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 | (c >> 10));
      out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
    }
  }
  return out;
}

std::string toUtf8(std::u16string_view utf16) {
  std::string out;
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = utf16[i];
    // A high surrogate at the very end fails the bounds test and is replaced below.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = utf8::kReplacementCharacter;
    }
    utf8::append(out, c);
  }
  return out;
}

}  // namespace sim
