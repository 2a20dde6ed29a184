// The command line of the screenshot tools: "-x" "-o" "-l" <window number> <output path>.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

struct ScreenshotArguments {
  std::uint32_t window = 0;
  std::string path;
};

// The window and the output path; absent when either is missing. "-x" (no sound) and "-o" (no
// shadow) are accepted and mean nothing here.
std::optional<ScreenshotArguments> parseScreenshotArguments(int argc, char** argv);

}  // namespace platform
