// UTF-8 ⇄ UTF-16 conversion for the simulated services, which count text positions in UTF-16
// units as the platform does. Invalid input becomes U+FFFD.
#pragma once

#ifndef VELTO_PLATFORM_SIM
#error "only the simulated backend (helper_platform_sim) includes helper/platform/sim"
#endif

#include <string>
#include <string_view>

namespace sim {

std::u16string toUtf16(std::string_view text);
std::string toUtf8(std::u16string_view utf16);

}  // namespace sim
