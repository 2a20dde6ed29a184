/*
 * Pins down the contract of the UTF-8 decoder and encoder that the JSON writer's string handling
 * rests on. A table fixes the status, code point and length for well-formed and ill-formed input,
 * a second test covers decoding in the middle of a text, and a round trip checks that append and
 * decode agree.
 */
#include "common/text/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using utf8::Status;

// Ill-formed input yields the replacement character as its code point, with the length of the bad
// part, so a caller that ignores the status still gets a usable character and moves forward.
TEST(Utf8, DecodesTheFirstCodePointOrClassifiesTheIllFormedPart) {
  struct Case {
    // Owns its bytes so that the NUL case keeps its single byte; a "\0" literal would convert to
    // an empty string.
    std::string text;
    Status status;
    char32_t codePoint;
    std::size_t length;
  };
  // The length of a bad part counts the bytes that could still begin a valid sequence. E2 82 41
  // gives 2, because only 41 breaks it, while E0 9F BF gives 1, because 9F may not follow E0. A
  // wrong second byte also decides the status before the end of the text does: E0 80 is Overlong,
  // not Truncated.
  const Case cases[] = {
      // The first and last code point of each sequence length, and around the surrogates.
      {std::string(1, '\0'), Status::Valid, 0, 1},
      {"\x7F", Status::Valid, 0x7F, 1},
      {"\xC2\x80", Status::Valid, 0x80, 2},
      {"\xDF\xBF", Status::Valid, 0x7FF, 2},
      {"\xE0\xA0\x80", Status::Valid, 0x800, 3},
      {"\xED\x9F\xBF", Status::Valid, 0xD7FF, 3},
      {"\xEE\x80\x80", Status::Valid, 0xE000, 3},
      {"\xEF\xBF\xBF", Status::Valid, 0xFFFF, 3},
      {"\xF0\x90\x80\x80", Status::Valid, 0x10000, 4},
      {"\xF4\x8F\xBF\xBF", Status::Valid, 0x10FFFF, 4},
      {"\xE2\x82\xAC tail", Status::Valid, 0x20AC, 3},
      // Bytes that start nothing, and sequences cut short by a byte that continues nothing.
      {"\x80", Status::Malformed, utf8::kReplacementCharacter, 1},
      {"\xBF\x80", Status::Malformed, utf8::kReplacementCharacter, 1},
      {"\xF8\x88\x80\x80\x80", Status::Malformed, utf8::kReplacementCharacter, 1},
      {"\xFF", Status::Malformed, utf8::kReplacementCharacter, 1},
      {"\xC2\x41", Status::Malformed, utf8::kReplacementCharacter, 1},
      {"\xE0\xC0", Status::Malformed, utf8::kReplacementCharacter, 1},
      {"\xE2\x82\x41", Status::Malformed, utf8::kReplacementCharacter, 2},
      {"\xF0\x9F\x98\xC2\x80", Status::Malformed, utf8::kReplacementCharacter, 3},
      // Longer forms of shorter code points.
      {"\xC0\x80", Status::Overlong, utf8::kReplacementCharacter, 1},
      {"\xC1\xBF", Status::Overlong, utf8::kReplacementCharacter, 1},
      {"\xE0\x9F\xBF", Status::Overlong, utf8::kReplacementCharacter, 1},
      {"\xE0\x80", Status::Overlong, utf8::kReplacementCharacter, 1},
      {"\xF0\x8F\xBF\xBF", Status::Overlong, utf8::kReplacementCharacter, 1},
      // Surrogates and code points above U+10FFFF.
      {"\xED\xA0\x80", Status::Surrogate, utf8::kReplacementCharacter, 1},
      {"\xED\xBF\xBF", Status::Surrogate, utf8::kReplacementCharacter, 1},
      {"\xF4\x90\x80\x80", Status::TooLarge, utf8::kReplacementCharacter, 1},
      {"\xF5\x80\x80\x80", Status::TooLarge, utf8::kReplacementCharacter, 1},
      {"\xF7\xBF\xBF\xBF", Status::TooLarge, utf8::kReplacementCharacter, 1},
      // Text that ends inside a sequence.
      {"\xC2", Status::Truncated, utf8::kReplacementCharacter, 1},
      {"\xE0", Status::Truncated, utf8::kReplacementCharacter, 1},
      {"\xE2\x82", Status::Truncated, utf8::kReplacementCharacter, 2},
      {"\xF0\x9F\x98", Status::Truncated, utf8::kReplacementCharacter, 3},
      {"\xF4\x8F", Status::Truncated, utf8::kReplacementCharacter, 2},
  };
  for (const auto& c : cases) {
    const auto decoded = utf8::decode(c.text, 0);
    EXPECT_EQ(decoded.status, c.status) << testing::PrintToString(c.text);
    EXPECT_EQ(decoded.codePoint, c.codePoint) << testing::PrintToString(c.text);
    EXPECT_EQ(decoded.length, c.length) << testing::PrintToString(c.text);
  }
}

TEST(Utf8, DecodesAtAPositionWithoutReadingPastTheText) {
  // The view ends inside the sequence although the bytes behind it would complete it.
  const std::string text = "a\xC3\xA9\xE2\x82\xAC";
  // The letter is at 0, U+00E9 at 1 and 2, and U+20AC at 3 to 5, so the five-byte view below keeps
  // two of the last three bytes.
  EXPECT_EQ(utf8::decode(text, 1).codePoint, 0xE9u);
  EXPECT_EQ(utf8::decode(text, 3).length, 3u);
  EXPECT_EQ(utf8::decode(std::string_view(text).substr(0, 5), 3).status, Status::Truncated);
}

TEST(Utf8, AppendWritesWhatDecodeReads) {
  // The values include both sides of each change in length, such as 0x7FF and 0x800, and the
  // neighbours of the surrogate range.
  for (const char32_t codePoint : {0x0u, 0x41u, 0x7Fu, 0x80u, 0xFFu, 0x7FFu, 0x800u, 0xD7FFu,
                                   0xE000u, 0xFFFDu, 0xFFFFu, 0x10000u, 0x1F600u, 0x10FFFFu}) {
    std::string text;
    utf8::append(text, codePoint);
    const auto decoded = utf8::decode(text, 0);
    EXPECT_EQ(decoded.status, Status::Valid) << static_cast<unsigned>(codePoint);
    EXPECT_EQ(decoded.codePoint, codePoint);
    EXPECT_EQ(decoded.length, text.size());
  }
  // Keeps the two constants in step: the text must be the encoded form of the code point, since
  // the JSON writer appends the text directly.
  std::string replacement;
  utf8::append(replacement, utf8::kReplacementCharacter);
  EXPECT_EQ(replacement, utf8::kReplacementCharacterText);
}

}  // namespace
