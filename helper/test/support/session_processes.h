// The processes of a private desktop session for tests: a folder of its own, the environment
// everything in the session runs with, private D-Bus buses, and the session's programs, each
// ended by its pid (SIGTERM, SIGKILL after a grace) in reverse order of starting when the
// session ends.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/testing/child_process.h"
#include "common/testing/temp_dir.h"

namespace helper_test {

// Whether `program` is an executable in a folder of PATH.
bool onPath(const std::string& program);

// Polls `ready` every `poll` until it holds or `limit` passes; whether it held.
bool waitUntil(const std::function<bool()>& ready, std::chrono::milliseconds limit,
               std::chrono::milliseconds poll = std::chrono::milliseconds(50));

class SessionProcesses {
 public:
  // The folder is `prefix`-XXXXXX directly under /tmp whatever TMPDIR says: buses' sockets live
  // in it, and a socket's path may not be longer than 107 bytes.
  explicit SessionProcesses(std::string_view prefix);
  ~SessionProcesses();
  SessionProcesses(const SessionProcesses&) = delete;
  SessionProcesses& operator=(const SessionProcesses&) = delete;

  const std::filesystem::path& folder() const { return dir_.path(); }
  // "NAME=value" entries of everything started in the session.
  std::vector<std::string>& environment() { return env_; }
  const std::vector<std::string>& environment() const { return env_; }

  // Makes the user's folders in the session's folder (home, data with its applications folder,
  // configuration, cache, runtime) and adds HOME and the XDG variables that name them.
  void addUserFolders();

  // Starts `argv` with the session's environment and `extraEnv`, its output going to
  // `<name>.log`, keeping `inheritedFd` open in it when given; returns its pid.
  pid_t start(const std::vector<std::string>& argv, const std::string& name,
              const std::vector<std::string>& extraEnv = {}, int inheritedFd = -1);
  // Whether the program `pid` started here still runs.
  bool running(pid_t pid);

  // A private bus (dbus-daemon) listening on `<name>` in the folder, its log `<name>.log`;
  // returns its address once it listens. Throws when it does not start.
  std::string startBus(const std::string& name);

  // What the program started as `name` has written so far.
  std::string log(const std::string& name) const;

 private:
  // Removed after the programs have ended.
  testing_support::TempDir dir_;
  std::vector<std::string> env_;
  std::vector<std::unique_ptr<testing_support::ChildProcess>> children_;
};

}  // namespace helper_test
