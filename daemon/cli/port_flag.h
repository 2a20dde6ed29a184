// The command line's one option, --port, parsed with the usual option syntax of the platform's
// flag parser.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

// What parsing the options gave: the port, and the text for standard error (empty when there
// is nothing to report).
struct PortFlagResult {
  std::int64_t port = 0;
  std::string message;
};

// Parses args as the option set "tabrelay" with the integer option "port" (default 0): one or two
// dashes, the value after "=" or as the next argument; parsing stops at the first argument that
// is not an option, or at "--". A bad option, a bad value or -h ends parsing with the parser's
// message and usage block (-h: the usage block alone); the value parsed so far is kept.
PortFlagResult parsePortFlag(const std::vector<std::string>& args);

// parsePortFlag's port, after writing its message to standard error.
std::int64_t portFlag(const std::vector<std::string>& args);

}  // namespace cli
