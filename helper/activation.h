// Launching and activating applications, the privacy permissions the helper depends on, the
// frontmost application, the pointer position and the plain-text clipboard.
#pragma once

#include "helper/protocol/args.h"

namespace helper {

// "open_app": launches the application (or reopens it, with "activates") and waits for its
// first windows. It waits at most 10 s for the platform to report the launch; the environment
// variable VELTO_CU_LAUNCH_WAIT_MS sets another length (in milliseconds), for tests.
boost::json::object openAppCommand(const Args& args);
boost::json::object permissionsCommand(const Args& args);
boost::json::object frontmostCommand(const Args& args);
boost::json::object cursorPositionCommand(const Args& args);
boost::json::object readClipboardCommand(const Args& args);
boost::json::object writeClipboardCommand(const Args& args);

}  // namespace helper
