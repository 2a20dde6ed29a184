/*
 * Launches the daemon with posix_spawn and polls its port until a connection succeeds. A pid from
 * spawnDaemon does not mean the daemon is listening yet, so callers follow it with
 * acceptsConnections before they talk to it.
 */
#include "daemon/test/daemon_child.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace daemon_test {

pid_t spawnDaemon(const std::filesystem::path& tabrelay, int port,
                  const std::filesystem::path& home, const std::filesystem::path& output) {
  const int log = ::open(output.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (log < 0) return 0;
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  // The duplicates stay open across exec, while O_CLOEXEC closes the original descriptor in the
  // child.
  posix_spawn_file_actions_adddup2(&files, log, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&files, log, STDERR_FILENO);
  std::vector<std::string> args = {tabrelay.string(), "--daemon-run", "--port",
                                   std::to_string(port)};
  // This is the child's whole environment, so a port variable set in the test cannot reach it.
  std::vector<std::string> env = {"HOME=" + home.string()};
  // These pointers refer into args and env, which must stay unchanged until the spawn call
  // returns.
  std::vector<char*> argv, envp;
  for (auto& arg : args) argv.push_back(arg.data());
  for (auto& entry : env) envp.push_back(entry.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  pid_t pid = 0;
  const int error = posix_spawn(&pid, tabrelay.c_str(), &files, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&files);
  ::close(log);
  if (error != 0 || pid <= 0) return 0;
  return pid;
}

bool acceptsConnections(int port, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    // Each attempt takes a new socket, because a socket whose connect failed cannot portably be
    // reused.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    if (connected) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace daemon_test
