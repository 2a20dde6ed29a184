// The command line's one option, --port, parsed with the usual option syntax of the platform's
// flag parser.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

// Parses args as the option set "tabrelay" with the integer option "port" (default 0): one or two
// dashes, the value after "=" or as the next argument; parsing stops at the first argument that
// is not an option, or at "--". A bad option, a bad value or -h writes the parser's message and
// usage block to standard error and ends parsing; the value parsed so far is returned.
std::int64_t portFlag(const std::vector<std::string>& args);

}  // namespace cli
