// Standard Base64 (RFC 4648 alphabet, "=" padding), written without line breaks.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace base64 {

std::string encode(std::span<const std::uint8_t> bytes);

// Padding required; line breaks are skipped. Nothing on any other fault.
std::optional<std::string> decode(std::string_view text);

}  // namespace base64
