/*
 * One pass over the arguments skips the two flags, lets "-l" consume the next argument as a
 * decimal window number, and takes anything else as the path, the last such argument winning.
 */
#include "helper/platform/screenshot_arguments.h"

#include <cstdlib>
#include <string_view>

namespace platform {

std::optional<ScreenshotArguments> parseScreenshotArguments(int argc, char** argv) {
  std::optional<std::uint32_t> window;
  std::string path;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "-x" || arg == "-o") continue;
    if (arg == "-l" && i + 1 < argc) {
      window = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else {
      path = arg;
    }
  }
  if (!window || path.empty()) return std::nullopt;
  return ScreenshotArguments{*window, path};
}

}  // namespace platform
