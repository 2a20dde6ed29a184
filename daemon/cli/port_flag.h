// The command line's one option, --port.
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

// Parses args as the option set "tabrelay" with the integer option "port" (default 0). An option
// is one or two dashes and its name, its value after "=" in the same argument or else the next
// argument; parsing stops at the first argument that is not an option ("-" alone, or no leading
// dash) and after "--". An unknown option, a missing or bad value, a malformed option ("---port",
// "-=1") or -h/-help gives a message (none for -h) and the usage block and ends parsing; the
// value parsed so far is kept. A repeated option takes the last value.
PortFlagResult parsePortFlag(const std::vector<std::string>& args);

// parsePortFlag's port, after writing its message to standard error.
std::int64_t portFlag(const std::vector<std::string>& args);

}  // namespace cli
