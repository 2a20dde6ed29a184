/*
 * Runs a table of byte strings through repairUtf8 and compares whole results, so well-formed text
 * must come back unchanged.
 */
#include <gtest/gtest.h>

#include "vm/Sources/GuestVM/Utf8Text.h"

namespace {

TEST(Utf8TextTest, IllFormedSequencesBecomeReplacementCharacters) {
  // U+FFFD in UTF-8. The number of copies matters: F0 9F 98 is a valid prefix and yields one, but
  // A0 cannot follow ED, so ED A0 80 yields three.
  const std::string r = "\xEF\xBF\xBD";
  const struct {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"\xFF", r},
      {"a\xC0\xAF"
       "b",
       "a" + r + r + "b"},  // overlong: two invalid bytes
      {"\xE2\x82", r},      // truncated: one maximal subpart
      {"\xE2\x82x", r + "x"},
      {"\xED\xA0\x80", r + r + r},          // surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // beyond U+10FFFF
      {"\xF0\x9F\x98", r},
      {"\x80\x80", r + r},
  };
  for (const auto& c : cases) EXPECT_EQ(guestvm::repairUtf8(c.in), c.out) << c.in;
}

}  // namespace
