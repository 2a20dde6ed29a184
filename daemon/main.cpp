// velto-tabrelay: the browser bridge's command line, and with --daemon-run the daemon itself.
#include <stdio.h>

#include <string>
#include <vector>

#include "daemon/cli/commands.h"

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  // Drops the program name and the command. The minimum keeps the start within argv: with argc 1
  // the range is argv+1 to argv+1, which is empty.
  const std::vector<std::string> args(argv + std::min(argc, 2), argv + argc);
  if (command == "start") return cli::cmdStart(args, false);
  // The same function as "start"; only the flag differs.
  if (command == "--daemon-run") return cli::cmdStart(args, true);
  if (command == "stop") return cli::cmdStop(args);
  if (command == "restart") return cli::cmdRestart(args);
  if (command == "status") return cli::cmdStatus(args);
  if (command == "logs") return cli::cmdLogs(args);
  if (command == "install-skill") return cli::cmdInstallSkill();
  if (command == "mcp") return cli::cmdMcp(args);
  if (command == "version" || command == "-v" || command == "--version") {
    ::printf("%s\n", cli::kVersion);
    return 0;
  }
  ::fputs(cli::kUsage, stderr);
  // Reached by no command, an empty one or one not matched exactly, such as "Start".
  return 2;
}
