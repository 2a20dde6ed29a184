// Conversions shared by the addon's functions: handle arguments and library error texts.
#pragma once

#include <napi.h>

#include <cstdint>
#include <optional>
#include <string>

namespace guestvm_addon {

// Reads a handle argument. It must be a Number; otherwise the runtime's own TypeError is
// pending and the result is empty. The value is truncated toward zero and saturated to the
// unsigned 64-bit range (negative values and NaN give 0).
std::optional<uint64_t> readHandle(const Napi::Value& value);

// Takes ownership of an error text that a failed library call stored: copies it, releases the
// library's copy with vz_free_string, and returns the copy. A missing or empty text gives a fixed
// message, so a failure never reads as success.
std::string takeErrorText(char* text);

}  // namespace guestvm_addon
