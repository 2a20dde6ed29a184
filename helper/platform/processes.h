// Child processes, and where the command-line screenshot tool lives.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The executable of the command-line screenshot tool. It takes the arguments
// "-x" "-o" "-l" <window number> <output path> and writes a PNG of that window.
std::string screenshotToolPath();

// Runs `executable` with `arguments`, inheriting this process's standard streams, and waits
// for it. Returns its exit status (128 + the signal number when a signal ended it); raises
// `ServiceError` when it cannot be started.
int runProcess(const std::string& executable, const std::vector<std::string>& arguments);

}  // namespace platform
