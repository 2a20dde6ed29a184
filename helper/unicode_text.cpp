/*
 * Decodes UTF-8 into scalars with utf8proc, and trims by narrowing the view of the caller's text
 * without copying it.
 */
#include "helper/unicode_text.h"

#include <utf8proc.h>

namespace helper {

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
    // Steps over one byte only, so the bytes 61 FF 62 read as U+0061, U+FFFD, U+0062.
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
  // Without this, `substr` would throw for text of only blanks.
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace helper
