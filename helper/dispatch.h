// The command table: every command of the helper is reached through `dispatch`.
#pragma once

#include <string_view>

#include "helper/protocol/args.h"

namespace helper {

// Runs the command named exactly `cmd`; throws HelperError "unknown_command" when none is.
boost::json::object dispatch(std::string_view cmd, const Args& args);

}  // namespace helper
