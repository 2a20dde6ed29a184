// Standard Base64 (RFC 4648 alphabet, "=" padding) without line breaks.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace base64 {

std::string encode(std::span<const std::uint8_t> bytes);

}  // namespace base64
