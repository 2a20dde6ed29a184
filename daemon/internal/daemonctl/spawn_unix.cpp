/*
 * Starts the daemon as a detached copy of the running program and stops it by pid. Spawn passes
 * "--daemon-run" as the first argument, and isDaemonProcess looks for exactly that in /proc before
 * Kill sends a signal, so the two must change together.
 */
#include "daemon/internal/daemonctl/spawn_unix.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>
#include <vector>

#include "daemon/internal/fsutil/fsutil.h"

extern char** environ;

namespace daemonctl {
namespace {

constexpr std::string_view kDeletedSuffix = " (deleted)";

std::string errnoText(int error) {
  return std::error_code(error, std::system_category()).message();
}

// The executable a process runs, as the kernel reports it. A binary replaced on disk (a rebuild)
// is reported with a " (deleted)" suffix; it is still the same program.
std::optional<std::string> executableOf(const std::string& procEntry) {
  std::string path(4096, '\0');
  const ssize_t n = ::readlink(procEntry.c_str(), path.data(), path.size());
  // readlink cuts a long path without an error, so a completely filled buffer may hold only part
  // of it and is rejected.
  if (n <= 0 || static_cast<size_t>(n) == path.size()) return std::nullopt;
  path.resize(static_cast<size_t>(n));
  if (path.ends_with(kDeletedSuffix)) path.resize(path.size() - kDeletedSuffix.size());
  return path;
}

}  // namespace

// Returns as soon as the process exists, without waiting for it to listen.
errors::Result<pid_t> Spawn(std::int64_t port, const std::string& logFile) {
  const auto self = executableOf("/proc/self/exe");
  if (!self) return errors::make("cannot find executable path");

  // Close-on-exec drops this descriptor in the child, while the copies made by dup2 on standard
  // output and error stay open. Appending keeps earlier log text.
  const int log = ::open(logFile.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (log < 0) return errors::make("open " + logFile + ": " + errnoText(errno));

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&files, log, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&files, log, STDERR_FILENO);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  // A session of its own detaches the daemon from the caller's terminal. The signal mask survives
  // exec, so an empty one is set lest the child inherit blocked signals.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);

  std::string portText = std::to_string(port);
  std::string program = *self;
  // The array points into program and portText, so both strings must stay alive and unchanged
  // until posix_spawn returns.
  std::vector<char*> argv = {program.data(), const_cast<char*>("--daemon-run"),
                             const_cast<char*>("--port"), portText.data(), nullptr};
  pid_t pid = -1;
  const int error = ::posix_spawn(&pid, program.c_str(), &files, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&files);
  ::close(log);
  // posix_spawn returns its error number instead of setting errno, so the cleanup calls above
  // cannot disturb it.
  if (error != 0) return errors::make("fork/exec " + program + ": " + errnoText(error));
  return pid;
}

// Guards against a stale pid that now belongs to another process: both the executable path and the
// first argument must match. Anything unreadable in /proc counts as no match.
bool isDaemonProcess(pid_t pid) {
  if (pid <= 0) return false;
  const std::string proc = "/proc/" + std::to_string(pid);
  const auto self = executableOf("/proc/self/exe");
  const auto other = executableOf(proc + "/exe");
  if (!self || !other || *self != *other) return false;
  std::string cmdline;
  if (fsutil::readFile(proc + "/cmdline", cmdline)) return false;
  // NUL-separated arguments: the program, then "--daemon-run".
  const size_t first = cmdline.find('\0');
  // The length 13 counts the 12 characters and the closing NUL, so "--daemon-runner" does not
  // match.
  return first != std::string::npos && std::string_view(cmdline).substr(first + 1).starts_with(
                                           std::string_view("--daemon-run\0", 13));
}

errors::Result<void> Kill(pid_t pid) {
  // This also keeps 0 and negative pids from kill, which would signal whole process groups.
  if (!isDaemonProcess(pid)) {
    return errors::make("process " + std::to_string(pid) + " is not a velto-tabrelay daemon");
  }
  // Success means the signal was sent; the daemon may still be shutting down.
  if (::kill(pid, SIGTERM) != 0) return errors::make(errnoText(errno));
  return {};
}

}  // namespace daemonctl
