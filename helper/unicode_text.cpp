#include "helper/unicode_text.h"

#include <utf8proc.h>

namespace helper {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kCapitalIWithDotAbove = 0x0130;

void appendUtf8(std::string& out, char32_t scalar) {
  utf8proc_uint8_t buffer[4];
  const auto length = utf8proc_encode_char(static_cast<utf8proc_int32_t>(scalar), buffer);
  out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

}  // namespace

std::vector<char32_t> unicodeScalars(std::string_view text) {
  std::vector<char32_t> scalars;
  scalars.reserve(text.size());
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  std::size_t at = 0;
  while (at < text.size()) {
    utf8proc_int32_t scalar = 0;
    const auto used =
        utf8proc_iterate(bytes + at, static_cast<utf8proc_ssize_t>(text.size() - at), &scalar);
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

std::string lowercased(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t scalar : unicodeScalars(text)) {
    // The one unconditional lower-case mapping longer than one scalar (SpecialCasing.txt).
    if (scalar == kCapitalIWithDotAbove) {
      out += "i\u0307";
      continue;
    }
    appendUtf8(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(scalar))));
  }
  return out;
}

std::size_t graphemeCount(std::string_view text) {
  std::size_t count = 0;
  utf8proc_int32_t state = 0;
  utf8proc_int32_t previous = -1;
  for (char32_t scalar : unicodeScalars(text)) {
    const auto current = static_cast<utf8proc_int32_t>(scalar);
    if (previous < 0 || utf8proc_grapheme_break_stateful(previous, current, &state)) ++count;
    previous = current;
  }
  return count;
}

}  // namespace helper
