// Text from outside the library, made valid UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace guestvm {

// `bytes` with every ill-formed sequence (each maximal invalid subpart) replaced by U+FFFD.
std::string repairUtf8(std::string_view bytes);

}  // namespace guestvm
