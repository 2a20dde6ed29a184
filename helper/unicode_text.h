// Unicode text as users see it: lower-casing and user-perceived characters (grapheme
// clusters), over UTF-8 strings.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace helper {

// The Unicode scalar values of `text`; a byte that starts no valid UTF-8 sequence reads as
// U+FFFD.
std::vector<char32_t> unicodeScalars(std::string_view text);

// `text` with every scalar replaced by its lower-case mapping.
std::string lowercased(std::string_view text);

// The number of user-perceived characters (extended grapheme clusters) of `text`.
std::size_t graphemeCount(std::string_view text);

}  // namespace helper
