/*
 * Splits the argument list in one pass: the image size limit is parsed and checked here, and every
 * other argument goes to rest in its original order.
 */
#include "daemon/cli/mcp_options.h"

#include <string_view>

#include "daemon/internal/decimal/decimal.h"

namespace cli {

errors::Result<McpOptions> parseMcpOptions(const std::vector<std::string>& args) {
  McpOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    const auto dashes = arg.starts_with("--") ? 2 : arg.starts_with("-") ? 1 : 0;
    std::string_view name = arg.substr(dashes);
    const auto equals = name.find('=');
    // An argument without dashes is passed on even if it spells the name. With no '=', equals is
    // npos and substr keeps the whole name.
    if (dashes == 0 || name.substr(0, equals) != "max-image-bytes") {
      options.rest.push_back(args[i]);
      continue;
    }
    std::string_view text;
    if (equals != std::string_view::npos) {
      text = name.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      // Taken whatever it looks like, and skipped by the loop.
      text = args[++i];
    } else {
      return errors::make("flag needs an argument: -max-image-bytes");
    }
    std::int64_t bytes = 0;
    if (!decimal::parse(text, bytes) || bytes < 0) {
      return errors::make("invalid value \"" + std::string(text) +
                          "\" for flag -max-image-bytes: not a size in bytes");
    }
    options.maxImageBytes = static_cast<std::size_t>(bytes);
  }
  return options;
}

}  // namespace cli
