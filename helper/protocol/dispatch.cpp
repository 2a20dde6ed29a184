/*
 * Picks a command's handler from a constant table and runs it with the caller's arguments. The
 * handler's result goes back as it is, and whatever a handler throws passes through too, so
 * turning errors into replies is left to the caller.
 */
#include "helper/protocol/dispatch.h"

#include <array>

#include "helper/apps.h"
#include "helper/ax.h"
#include "helper/click.h"
#include "helper/windows.h"
#include "helper/protocol/helper_error.h"
#include "helper/scroll_drag.h"
#include "helper/typing.h"

#include <array>
#include "helper/capture.h"
#include "helper/protocol/helper_error.h"
#include "helper/windows.h"

namespace helper {
namespace {

using Handler = boost::json::object (*)(const Args&);

// `name` only views its text; the string literals in the table live as long as the program.
struct Command {
  std::string_view name;
  Handler handler;
};

boost::json::object pingCommand(const Args&) {
  return {{"pong", true}, {"version", "0.1.0"}};
}

// Looked up in this order; the first equal name wins.
constexpr std::array kCommands{
    Command{"ping", pingCommand},
    Command{"list_apps", listAppsCommand},
    Command{"resolve_app", resolveAppCommand},
    Command{"list_windows", listWindowsCommand},
    Command{"capture_window", captureWindow},
    Command{"ax_summary", summaryCommand},
    Command{"click", clickCommand},
    Command{"type", typeCommand},
    Command{"key", keyCommand},
    Command{"scroll", scrollCommand},
    Command{"drag", dragCommand},
    Command{"capture_display", captureDisplayCommand},
    Command{"bring_to_space", bringToSpaceCommand},
};

}  // namespace

// Names must match exactly, case included: "Click" does not find "click" and ends in the throw.
boost::json::object dispatch(std::string_view cmd, const Args& args) {
  for (const auto& command : kCommands) {
    if (command.name == cmd) return command.handler(args);
  }
  throw HelperError("unknown_command", "unknown command '" + std::string(cmd) + "'");
}

}  // namespace helper
