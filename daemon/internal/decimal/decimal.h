// Decimal integers as the command line and the pid file write them.
#pragma once

#include <charconv>
#include <cstdint>
#include <string_view>

namespace decimal {

// An optional sign followed by decimal digits and nothing else, within 64 bits.
inline bool parse(std::string_view text, std::int64_t& out) {
  // from_chars takes a "-" but no "+".
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) return false;
  }
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return false;
  out = value;
  return true;
}

}  // namespace decimal
