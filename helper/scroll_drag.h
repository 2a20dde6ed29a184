// The "scroll" and "drag" commands of a background application's window.
#pragma once

#include "helper/platform/desktop.h"
#include "helper/protocol/args.h"

namespace helper {

boost::json::object scrollCommand(platform::Desktop& desktop, const Args& args);
boost::json::object dragCommand(platform::Desktop& desktop, const Args& args);

}  // namespace helper
