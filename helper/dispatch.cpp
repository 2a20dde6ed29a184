#include "helper/dispatch.h"

#include <array>

#include "helper/activation.h"
#include "helper/apps.h"
#include "helper/ax.h"
#include "helper/capture.h"
#include "helper/click.h"
#include "helper/display_input.h"
#include "helper/menu.h"
#include "helper/protocol/helper_error.h"
#include "helper/scroll_drag.h"
#include "helper/typing.h"
#include "helper/windows.h"

namespace helper {
namespace {

using Handler = boost::json::object (*)(platform::Desktop&, const Args&);

// An entry holds a view and a plain function pointer, which lets the table be built at compile
// time. The name must outlive the table, as a string literal does.
struct Command {
  std::string_view name;
  Handler handler;
};

boost::json::object pingCommand(platform::Desktop&, const Args&) {
  return {{"pong", true}, {"version", "0.1.0"}};
}

boost::json::object displayMouseDownCommand(platform::Desktop& desktop, const Args& args) {
  return displayMouseButtonCommand(desktop, args, true);
}

boost::json::object displayMouseUpCommand(platform::Desktop& desktop, const Args& args) {
  return displayMouseButtonCommand(desktop, args, false);
}

// Looked up in this order; the first equal name wins.
constexpr std::array kCommands{
    Command{"ping", pingCommand},
    Command{"permissions", permissionsCommand},
    Command{"frontmost", frontmostCommand},
    Command{"list_apps", listAppsCommand},
    Command{"resolve_app", resolveAppCommand},
    Command{"list_windows", listWindowsCommand},
    Command{"capture_window", captureWindow},
    Command{"ax_summary", summaryCommand},
    Command{"click", clickCommand},
    Command{"type", typeCommand},
    Command{"key", keyCommand},
    Command{"scroll", scrollCommand},
    Command{"menu", menuCommand},
    Command{"open_app", openAppCommand},
    Command{"capture_display", captureDisplayCommand},
    Command{"drag", dragCommand},
    Command{"read_clipboard", readClipboardCommand},
    Command{"write_clipboard", writeClipboardCommand},
    Command{"bring_to_space", bringToSpaceCommand},
    Command{"display_move", displayMoveCommand},
    Command{"display_click", displayClickCommand},
    Command{"display_mouse_down", displayMouseDownCommand},
    Command{"display_mouse_up", displayMouseUpCommand},
    Command{"display_drag", displayDragCommand},
    Command{"display_scroll", displayScrollCommand},
    Command{"display_type", displayTypeCommand},
    Command{"display_key", displayKeyCommand},
    Command{"cursor_position", cursorPositionCommand},
};

}  // namespace

boost::json::object dispatch(platform::Desktop& desktop, std::string_view cmd, const Args& args) {
  for (const auto& command : kCommands) {
    if (command.name == cmd) return command.handler(desktop, args);
  }
  throw HelperError("unknown_command", "unknown command '" + std::string(cmd) + "'");
}

Dispatch commandTable(platform::Desktop& desktop) {
  return
      [&desktop](std::string_view cmd, const Args& args) { return dispatch(desktop, cmd, args); };
}

}  // namespace helper
