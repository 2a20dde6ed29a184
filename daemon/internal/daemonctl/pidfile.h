// The pid file through which the command line finds the daemon it started.
#pragma once

#include <sys/types.h>

#include <string>
#include <system_error>

#include "daemon/internal/errors/errors.h"

namespace daemonctl {

// Writes the pid as decimal text without a newline, mode 0644, replacing the file.
std::error_code WritePid(const std::string& path, pid_t pid);

// Reads the file back: the whole content, surrounding white space trimmed, as a decimal integer.
errors::Result<pid_t> ReadPid(const std::string& path);

}  // namespace daemonctl
