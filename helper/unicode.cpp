/*
 * Walks UTF-8 text with utf8proc to lower its case, trim it, count or cut it by user-perceived
 * characters, and turn it into scalars, which can then become UTF-16. Malformed input never raises
 * an error: a bad byte is consumed alone, so each loop moves forward and picks up again at the
 * next valid sequence. Functions that return a `std::string_view` point into the caller's text,
 * which has to outlive the result.
 */
#include "helper/unicode.h"

#include <utf8proc.h>

namespace helper {
namespace {

// Decodes the code point at `i`; -1 (and a length of 1) for a byte that starts no valid one.
utf8proc_int32_t decode(std::string_view text, std::size_t i, std::size_t& length) {
  utf8proc_int32_t c = -1;
  auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + i),
                            static_cast<utf8proc_ssize_t>(text.size() - i), &c);
  // utf8proc returns a negative error code for malformed input; a length of 1 keeps the callers'
  // loops advancing. The bytes C3 A9 give U+00E9 with length 2, a lone C3 gives -1 with length 1.
  length = n > 0 ? static_cast<std::size_t>(n) : 1;
  return n > 0 ? c : -1;
}

bool isWhiteSpace(utf8proc_int32_t c) {
  if (c < 0) return false;
  // These are control characters by category, so the separator categories tested below would miss
  // them.
  if ((c >= 0x09 && c <= 0x0D) || c == 0x85) return true;
  auto category = utf8proc_category(c);
  return category == UTF8PROC_CATEGORY_ZS || category == UTF8PROC_CATEGORY_ZL ||
         category == UTF8PROC_CATEGORY_ZP;
}

}  // namespace

// Maps each code point by itself, without context, so a capital sigma becomes the same letter at
// the end of a word as elsewhere. The byte length may change: U+023A takes two bytes, its
// lower-case form U+2C65 three.
std::string lowercased(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 0;
    auto c = decode(text, i, length);
    if (c < 0) {
      out += text[i];
    } else {
      utf8proc_uint8_t buffer[4];
      auto n = utf8proc_encode_char(utf8proc_tolower(c), buffer);
      out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
    }
    i += length;
  }
  return out;
}

std::string trimmed(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t length = 0;
    if (!isWhiteSpace(decode(text, begin, length))) break;
    begin += length;
  }
  std::size_t end = begin;  // one past the last code point that is not white space
  for (std::size_t i = begin; i < text.size();) {
    std::size_t length = 0;
    bool space = isWhiteSpace(decode(text, i, length));
    i += length;
    // Inner white space is kept because `end` moves past it once something else follows. For " a b
    // " `begin` is 1 and `end` goes to 2, then 4, giving "a b". Text of white space alone leaves
    // `end` equal to `begin`, so the result is empty.
    if (!space) end = i;
  }
  return std::string(text.substr(begin, end - begin));
}

namespace {

// The end of each user-perceived character in turn; invalid bytes count as one character each.
class GraphemeCursor {
 public:
  explicit GraphemeCursor(std::string_view text) : text_(text) {}

  // Advances past the next character; false at the end of the text.
  bool next() {
    if (position_ >= text_.size()) return false;
    std::size_t length = 0;
    // The first code point is taken unconditionally, so a call that returns true has always moved
    // forward.
    utf8proc_int32_t previous = decode(text_, position_, length);
    position_ += length;
    while (position_ < text_.size() && previous >= 0) {
      auto c = decode(text_, position_, length);
      // On a break `position_` stays before `c`, which then starts the next character. "e"
      // followed by U+0301 has no break, so the two form one character of three bytes.
      if (c < 0 || utf8proc_grapheme_break_stateful(previous, c, &state_)) break;
      previous = c;
      position_ += length;
    }
    return true;
  }

  std::size_t position() const { return position_; }

 private:
  std::string_view text_;
  std::size_t position_ = 0;
  utf8proc_int32_t state_ = 0;  // carried across characters (regional indicator pairs…)
};

}  // namespace

std::size_t graphemeCount(std::string_view text) {
  GraphemeCursor cursor(text);
  std::size_t count = 0;
  while (cursor.next()) ++count;
  return count;
}

std::string_view firstGraphemes(std::string_view text, std::size_t count) {
  GraphemeCursor cursor(text);
  // `i < count` must be tested first; otherwise the cursor would step over one character too many.
  // A count of 0 leaves the position at 0 and gives an empty view.
  for (std::size_t i = 0; i < count && cursor.next();) ++i;
  return text.substr(0, cursor.position());
}

std::vector<char32_t> unicodeScalars(std::string_view text) {
  constexpr char32_t kReplacement = 0xFFFD;
  std::vector<char32_t> scalars;
  scalars.reserve(text.size());
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  std::size_t at = 0;
  while (at < text.size()) {
    utf8proc_int32_t scalar = 0;
    const auto used =
        utf8proc_iterate(bytes + at, static_cast<utf8proc_ssize_t>(text.size() - at), &scalar);
    // Each undecodable byte yields its own U+FFFD, so a sequence cut short after E2 82 gives two
    // of them.
    if (used <= 0) {
      scalars.push_back(kReplacement);
      ++at;
    } else {
      scalars.push_back(static_cast<char32_t>(scalar));
      at += static_cast<std::size_t>(used);
    }
  }
  return scalars;
}

std::string_view trimSpacesAndTabs(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::u16string utf16(std::span<const char32_t> scalars) {
  std::u16string units;
  units.reserve(scalars.size());
  for (char32_t scalar : scalars) {
    if (scalar < 0x10000) {
      units.push_back(static_cast<char16_t>(scalar));
    } else {
      // Leaves 20 bits, split into two halves of ten. U+1F600 becomes 0xF600, whose upper bits
      // 0x3D give D83D and lower bits 0x200 give DE00.
      scalar -= 0x10000;
      units.push_back(static_cast<char16_t>(0xD800 + (scalar >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + (scalar & 0x3FF)));
    }
  }
  return units;
}

}  // namespace helper
