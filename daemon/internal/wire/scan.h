// A validating JSON scanner that finds the spans of values without decoding them, so that raw
// values (a tool result's data, a message's payload) travel on as the exact bytes that arrived.
// Valid means what the decoding of string fields accepts too: bytes that are not UTF-8 pass,
// while a \u escape of a UTF-16 surrogate must be the first half of a pair followed directly by
// the escape of the second half.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wire {

// One member of an object: the key as written (quotes and escapes included) and the value's
// span inside the scanned text.
struct Member {
  std::string_view rawKey;
  std::string_view value;
};

// At most this many arrays and objects may be open at once; text nested deeper is refused.
inline constexpr std::size_t kMaxDepth = 10000;

// When `text` is exactly one valid JSON object (white space around it allowed), its members in
// the order written (duplicates included); otherwise nothing.
std::optional<std::vector<Member>> scanObject(std::string_view text);

// Whether `text` is exactly one valid JSON value with optional white space around it.
bool isValid(std::string_view text);

// The text of a string literal span (escapes resolved; invalid UTF-8 kept as it is), or nothing
// when the span is not a string.
std::optional<std::string> stringValue(std::string_view raw);

}  // namespace wire
