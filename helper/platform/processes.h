// Child processes.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Runs `executable` with `arguments`, inheriting this process's standard streams, and waits
// for it. Returns its exit status (128 + the signal number when a signal ended it); raises
// `ServiceError` when it cannot be started.
int runProcess(const std::string& executable, const std::vector<std::string>& arguments);

}  // namespace platform
