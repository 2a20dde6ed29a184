// Unicode text operations the helper's matching and labels need (over utf8proc).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace helper {

// `text` with every code point mapped to its lower-case form; bytes that are not valid UTF-8
// pass through unchanged.
std::string lowercased(std::string_view text);

// `text` without white space and line breaks (Unicode's White_Space) at either end.
std::string trimmed(std::string_view text);

// The number of user-perceived characters (extended grapheme clusters) of `text`.
std::size_t graphemeCount(std::string_view text);

// The first `count` user-perceived characters of `text` (all of it when it has fewer).
std::string_view firstGraphemes(std::string_view text, std::size_t count);

// The Unicode scalar values of `text`; a byte that starts no valid UTF-8 sequence reads as
// U+FFFD.
std::vector<char32_t> unicodeScalars(std::string_view text);

// `scalars` as UTF-16 code units (scalars above U+FFFF as surrogate pairs).
std::u16string utf16(std::span<const char32_t> scalars);

// `text` without spaces and tabs at either end (line breaks stay).
std::string_view trimSpacesAndTabs(std::string_view text);

}  // namespace helper
