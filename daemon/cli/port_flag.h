// The command line's one option, --port.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

// Parses args as the option set "tabrelay" with the integer option "port" (default 0). An option
// is one or two dashes and its name, its value after "=" in the same argument or else the next
// argument; parsing stops at the first argument that is not an option ("-" alone, or no leading
// dash) and after "--". An unknown option, a missing or bad value, a malformed option ("---port",
// "-=1") or -h/-help writes a message (none for -h) and the usage block to standard error and
// ends parsing; the value parsed so far is returned. A repeated option takes the last value.
std::int64_t portFlag(const std::vector<std::string>& args);

}  // namespace cli
