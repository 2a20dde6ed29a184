// Small text helpers of the action commands: Unicode scalars and trimming of spaces and tabs.
#pragma once

#include <string_view>
#include <vector>

namespace helper {

// The Unicode scalar values of `text`; a byte that starts no valid UTF-8 sequence reads as
// U+FFFD.
std::vector<char32_t> unicodeScalars(std::string_view text);

// `text` without spaces and tabs at either end (line breaks stay).
std::string_view trimSpacesAndTabs(std::string_view text);

}  // namespace helper
