// velto-cu-helper: answers JSON requests, one per line on standard input, or runs the one
// command named on its command line.
#include <unistd.h>

#include <csignal>
#include <string_view>

#include "helper/dispatch.h"
#include "helper/platform/desktops.h"
#include "helper/protocol/request_loop.h"

int main(int argc, char** argv) {
  // A host that stops reading ends the helper quietly instead of killing it with SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  // Never destroyed: a capture that hangs is left running on its own thread, which may still use
  // the desktop while the process exits.
  auto& desktop = *platform::makeSessionDesktop().release();
  const auto commands = helper::commandTable(desktop);
  if (argc >= 2 && std::string_view(argv[1]) != "--stdio") {
    std::optional<std::string_view> argsText;
    if (argc >= 3) argsText = argv[2];
    helper::runOneShot(commands, argv[1], argsText, STDOUT_FILENO);
  } else {
    helper::runLineMode(commands, STDIN_FILENO, STDOUT_FILENO);
  }
  return 0;
}
