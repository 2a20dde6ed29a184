// Unicode text operations the helper's matching and labels need (over utf8proc).
#pragma once

#include <string>
#include <string_view>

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

}  // namespace helper
