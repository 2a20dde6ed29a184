// Reading and writing UTF-8 one code point at a time, by the rules of well-formed UTF-8: the
// shortest form only, no surrogates (U+D800 to U+DFFF), nothing above U+10FFFF.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace utf8 {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;
inline constexpr std::string_view kReplacementCharacterText = "\xEF\xBF\xBD";

// What the bytes at a position hold.
enum class Status {
  Valid,
  // The text ends inside a sequence whose bytes were right so far.
  Truncated,
  // A byte that starts no sequence (0x80 to 0xBF, 0xF8 to 0xFF), or a sequence cut short by a
  // byte that is not a continuation byte.
  Malformed,
  // A longer form of a code point that has a shorter one (leads 0xC0 and 0xC1; 0xE0 followed by
  // 0x80 to 0x9F; 0xF0 followed by 0x80 to 0x8F).
  Overlong,
  // A surrogate code point (0xED followed by 0xA0 to 0xBF).
  Surrogate,
  // A code point above U+10FFFF (leads 0xF5 to 0xF7; 0xF4 followed by 0x90 to 0xBF).
  TooLarge,
};

struct Decoded {
  Status status;
  // The code point when the sequence is valid; U+FFFD otherwise.
  char32_t codePoint;
  // The bytes of the sequence when it is valid. Otherwise the bytes of the ill-formed part, at
  // least 1: the lead byte and the continuation bytes that fitted it (the "maximal subpart" that
  // one U+FFFD stands for when text is repaired).
  std::size_t length;
};

// Decodes the code point that starts at text[at]; `at` must be inside the text.
Decoded decode(std::string_view text, std::size_t at);

// Appends the UTF-8 form of `codePoint`, which must be a Unicode scalar value.
void append(std::string& out, char32_t codePoint);

}  // namespace utf8
