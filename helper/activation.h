// Launching and activating applications, the privacy permissions the helper depends on, the
// frontmost application, the pointer position and the plain-text clipboard.
#pragma once

#include "helper/protocol/args.h"

namespace helper {

boost::json::object permissionsCommand(const Args& args);
boost::json::object frontmostCommand(const Args& args);
boost::json::object cursorPositionCommand(const Args& args);
boost::json::object readClipboardCommand(const Args& args);
boost::json::object writeClipboardCommand(const Args& args);

}  // namespace helper
