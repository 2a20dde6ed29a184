// The "scroll" and "drag" commands of a background application's window.
#pragma once

#include "helper/protocol/args.h"

namespace helper {

boost::json::object scrollCommand(const Args& args);
boost::json::object dragCommand(const Args& args);

}  // namespace helper
