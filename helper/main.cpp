// velto-cu-helper: answers JSON requests, one per line on standard input, runs the one command
// named on its command line, or serves its commands as a Model Context Protocol server (`mcp`).
#include <stdio.h>
#include <unistd.h>

#include <csignal>
#include <string_view>
#include <vector>

#include "helper/dispatch.h"
#include "helper/mcp/server.h"
#include "helper/platform/desktops.h"
#include "helper/protocol/request_loop.h"

int main(int argc, char** argv) {
  // A host that stops reading ends the helper quietly instead of killing it with SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  const bool mcp = argc >= 2 && std::string_view(argv[1]) == "mcp";
  std::optional<std::size_t> maxImageBytes;
  if (mcp) {
    maxImageBytes = helper::parseMcpOptions(std::vector<std::string>(argv + 2, argv + argc));
    if (!maxImageBytes) {
      ::fputs(helper::kMcpUsage, stderr);
      return 2;
    }
  }
  // Never destroyed: a capture that hangs is left running on its own thread, which may still use
  // the desktop while the process exits. Held in static storage, where LeakSanitizer finds it.
  static platform::Desktop* const desktop = platform::makeSessionDesktop().release();
  const auto commands = helper::commandTable(*desktop);
  if (mcp) {
    helper::runMcpServer(commands, {helper::defaultCapturesDir(), *maxImageBytes}, STDIN_FILENO,
                         STDOUT_FILENO);
  } else if (argc >= 2 && std::string_view(argv[1]) != "--stdio") {
    std::optional<std::string_view> argsText;
    if (argc >= 3) argsText = argv[2];
    helper::runOneShot(commands, argv[1], argsText, STDOUT_FILENO);
  } else {
    helper::runLineMode(commands, STDIN_FILENO, STDOUT_FILENO);
  }
  return 0;
}
