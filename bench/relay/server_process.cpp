/*
 * Runs a server as a child process and measures it from outside. Construction picks a port, forks,
 * and polls until the port accepts a connection, retrying with a new port and process on failure.
 * The pid then serves as the key to the /proc readings, and stopping reaps the child and clears
 * it. A pid of zero means there is nothing left to stop.
 */
#include "bench/relay/server_process.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace relay_bench {
namespace {

using namespace std::chrono_literals;

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  return addr;
}

// A port that was free a moment ago: the kernel's choice for a socket bound to port 0.
std::uint16_t freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  auto addr = loopback(0);
  socklen_t size = sizeof addr;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size) != 0) {
    throw std::runtime_error("no free loopback port");
  }
  ::close(fd);
  // The kernel has filled in the chosen port. It is released before the child binds it, so another
  // program can take it in between; the constructor's retries cover that.
  return ntohs(addr.sin_port);
}

bool acceptsConnections(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const auto addr = loopback(port);
  const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return connected;
}

// The pointer arrays borrow from args and env, and are built before the fork so that the child
// only makes system calls. The first argument must be the executable's path, since execve does not
// search PATH.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::string& logPath) {
  std::vector<char*> argv, envp;
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  for (const auto& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  // Appending keeps the output of earlier attempts. The descriptor itself closes on exec, while
  // its copies on stdout and stderr stay open.
  const int log = ::open(logPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (log < 0) throw std::runtime_error("cannot open " + logPath);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The server must not outlive a benchmark that crashes.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no death signal would ever come; a changed
    // parent pid reveals that.
    if (::getppid() != parent) ::_exit(1);
    ::dup2(log, STDOUT_FILENO);
    ::dup2(log, STDERR_FILENO);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(log);
  if (pid < 0) throw std::runtime_error("fork failed");
  return pid;
}

}  // namespace

ServerProcess::ServerProcess(
    const std::function<std::vector<std::string>(std::uint16_t port)>& argvFor,
    const std::vector<std::string>& env, const std::string& logPath) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    port_ = freePort();
    pid_ = spawn(argvFor(port_), env, logPath);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      // Comes before the probe, which cannot tell who is listening: once the child has ended, a
      // connection to another program must not count as success.
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) break;
      if (acceptsConnections(port_)) return;
      std::this_thread::sleep_for(10ms);
    }
    // Needed on each failed attempt, because the destructor does not run when a constructor
    // throws.
    stop();
  }
  throw std::runtime_error("server did not start; see " + logPath);
}

ServerProcess::~ServerProcess() {
  stop();
}

void ServerProcess::stop() {
  if (pid_ <= 0) return;
  // Zero means still running. A child already reaped by the constructor gives -1, so no signal
  // goes to a pid that may have been reused.
  if (::waitpid(pid_, nullptr, WNOHANG) == 0) {
    ::kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(10ms);
    }
  }
  pid_ = 0;
}

std::uint64_t ServerProcess::statusBytes(const std::string& field) const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) {
      // For "VmRSS: 2048 kB" stoull skips the blanks, stops at the unit and yields 2048, returned
      // as 2097152.
      return std::stoull(line.substr(field.size() + 1)) * 1024;  // given in kB
    }
  }
  throw std::runtime_error("no " + field + " for pid " + std::to_string(pid_));
}

void ServerProcess::resetPeak() const {
  std::ofstream("/proc/" + std::to_string(pid_) + "/clear_refs") << "5";
}

double ServerProcess::cpuSeconds() const {
  std::ifstream statFile("/proc/" + std::to_string(pid_) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
  // "pid (comm) state ppid ...": utime and stime are the 12th and 13th fields after ')'.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string skip;
  // The text starts at the state field, so skipping 11 fields leaves utime next. Searching for the
  // last ')' copes with a command name that contains spaces or parentheses.
  for (int i = 0; i < 11; ++i) fields >> skip;
  unsigned long long user = 0, system = 0;
  fields >> user >> system;
  // Both values are clock ticks: 150 user and 50 system ticks at 100 per second give 2.0 seconds.
  return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace relay_bench
