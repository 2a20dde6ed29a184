// The options of `velto-tabrelay mcp`: --max-image-bytes here, --port as for every command.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "daemon/internal/errors/errors.h"

namespace cli {

inline constexpr char kMcpUsage[] = "usage: velto-tabrelay mcp [--port N] [--max-image-bytes N]\n";

// Screenshots up to this size come back to the client as images; larger ones as their path.
inline constexpr std::size_t kDefaultMaxImageBytes = 4 << 20;

struct McpOptions {
  std::size_t maxImageBytes = kDefaultMaxImageBytes;
  std::vector<std::string> rest;  // the arguments left for the --port parser
};

// Takes "--max-image-bytes N" (also with one dash, or "=N") out of the arguments wherever it
// stands; the last one wins. N is a decimal integer of 0 or more. The error names the bad value.
errors::Result<McpOptions> parseMcpOptions(const std::vector<std::string>& args);

}  // namespace cli
