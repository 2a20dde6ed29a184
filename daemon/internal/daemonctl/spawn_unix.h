// Starting the daemon as a detached copy of this executable, and stopping it by its pid.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "daemon/internal/errors/errors.h"

namespace daemonctl {

// Starts this executable as "--daemon-run --port <port>" in a new session, with standard input
// from /dev/null and standard output and error appended to logFile (created 0644). Does not wait
// for the child; returns its pid.
errors::Result<pid_t> Spawn(std::int64_t port, const std::string& logFile);

// Sends SIGTERM to pid, but only when that process is this program running as the daemon: a pid
// file outlives its daemon, and the number may since belong to an unrelated process.
errors::Result<void> Kill(pid_t pid);

// Whether pid runs this same executable with "--daemon-run" as its first argument.
bool isDaemonProcess(pid_t pid);

}  // namespace daemonctl
