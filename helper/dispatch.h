// The command table: every command of the helper is reached through `dispatch`, on the desktop
// it is handed.
#pragma once

#include <string_view>

#include "helper/platform/desktop.h"
#include "helper/protocol/args.h"
#include "helper/protocol/reply.h"

namespace helper {

// Runs the command named exactly `cmd` on `desktop`; throws HelperError "unknown_command" when
// none is.
boost::json::object dispatch(platform::Desktop& desktop, std::string_view cmd, const Args& args);

// `dispatch` on `desktop`, as the protocol's request loops take a command table. `desktop` must
// outlive it.
Dispatch commandTable(platform::Desktop& desktop);

}  // namespace helper
