// The daemon's whole life through the command line: start, status, logs, stop, restart and the
// signals, with real processes on a free loopback port and a temporary home folder.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/testing/files.h"
#include "common/testing/subprocess.h"
#include "common/testing/temp_dir.h"
#include "daemon/test/daemon_child.h"
#include "daemon/test/fake_daemon.h"

namespace {

namespace fs = std::filesystem;
using daemon_test::acceptsConnections;
using testing_support::ProcessResult;
using testing_support::readFile;
using testing_support::TempDir;
using namespace std::chrono_literals;

constexpr char kStopped[] = "velto Tabrelay daemon stopped\n";
constexpr char kFlagUsage[] = "Usage of tabrelay:\n  -port int\n    \tport to listen on\n";

class DaemonProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    // Daemons are orphaned when start exits; adopting them lets this test wait for their exit
    // and reap them.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  }

  // No test leaves a daemon behind, whatever it asserted: every daemon it started is its child,
  // adopted or not, and no other child outlives a test.
  void TearDown() override {
    for (const pid_t pid : childrenOfThisTest()) {
      if (pid > 0 && kill(pid, SIGKILL) == 0) waitpid(pid, nullptr, 0);
    }
  }

  ProcessResult run(std::vector<std::string> args, std::vector<std::string> env = {}) {
    args.insert(args.begin(), TABRELAY_PATH);
    testing_support::ProcessOptions options;
    options.env = {"HOME=" + home.str(), "VELTO_TABRELAY_PORT=" + std::to_string(port)};
    options.env.insert(options.env.end(), env.begin(), env.end());
    options.timeout = 30s;
    return testing_support::runProcess(args, options);
  }

  std::string base(int p) const { return "http://127.0.0.1:" + std::to_string(p); }
  std::string startedLine(pid_t pid, int p) const {
    return "velto Tabrelay daemon started (pid " + std::to_string(pid) + ") on " + base(p) + "\n";
  }
  std::string listeningLine(int p) const {
    return "[tabrelay] v0.1.2 listening on " + base(p) + " (ws " + base(p) + "/ws)\n";
  }

  // Starts a daemon and checks the start line; returns its pid. Callers ASSERT the result is
  // positive before signalling it (kill(-1) would reach every process of the user).
  pid_t start(std::vector<std::string> args = {}) {
    args.insert(args.begin(), "start");
    const auto r = run(args);
    const auto pid = pidIn(r.out);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(pid) << r.out;
    return pid.value_or(0);
  }

  static std::optional<pid_t> pidIn(const std::string& out) {
    const auto at = out.find("(pid ");
    if (at == std::string::npos) return std::nullopt;
    const long pid = std::strtol(out.c_str() + at + 5, nullptr, 10);
    if (pid <= 0) return std::nullopt;
    return static_cast<pid_t>(pid);
  }

  // Runs the daemon in the foreground as a child of this test (see spawnDaemon).
  pid_t runDaemon(int p, const fs::path& output) {
    return daemon_test::spawnDaemon(TABRELAY_PATH, p, home.path(), output);
  }

  // The exit status of an adopted daemon once it has ended, or nothing after the limit.
  std::optional<int> waitExit(pid_t pid, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
  }

  // Every process whose parent is this test, daemons adopted included.
  static std::set<pid_t> childrenOfThisTest() {
    std::set<pid_t> children;
    for (const auto& entry : fs::directory_iterator("/proc")) {
      const auto name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      // "pid (comm) state ppid ...": the command may hold spaces, so read after the last ')'.
      const auto stat = readFile(entry.path() / "stat");
      const auto close = stat.rfind(')');
      if (close == std::string::npos) continue;
      char state = 0;
      int ppid = 0;
      if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == getpid()) {
        children.insert(std::stoi(name));
      }
    }
    return children;
  }

  // A connected socket to 127.0.0.1:p, or -1.
  static int connectTo(int p) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(p));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
    ::close(fd);
    return -1;
  }

  // Reads from `fd` until the peer closes it, then closes it.
  static std::string readToEnd(int fd) {
    std::string text;
    char chunk[4096];
    for (;;) {
      const auto n = ::read(fd, chunk, sizeof chunk);
      if (n <= 0) break;
      text.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
  }

  // CPU time (user and system, in clock ticks) that process `pid` has used so far.
  static long cpuTicks(pid_t pid) {
    const auto stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    // After the command: state, then fields 4 to 13, then utime and stime.
    long utime = 0, stime = 0;
    if (std::sscanf(stat.c_str() + close + 1,
                    " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &utime, &stime) != 2) {
      return -1;
    }
    return utime + stime;
  }

  fs::path installDir() const { return home.path() / ".velto-tabrelay"; }
  fs::path logFile() const { return installDir() / "logs/tabrelay.log"; }
  fs::path prevLogFile() const { return installDir() / "logs/tabrelay.log.prev"; }
  fs::path pidFile() const { return installDir() / "velto-tabrelay.pid"; }

  static unsigned modeOf(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }

  TempDir home;
  const int port = daemon_test::freePort();
};

TEST_F(DaemonProcess, StartStatusStop) {
  const auto r = run({"start"});
  const auto pid = pidIn(r.out);
  ASSERT_TRUE(pid) << r.out << r.err;
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, startedLine(*pid, port));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(readFile(pidFile()), std::to_string(*pid));
  EXPECT_EQ(modeOf(pidFile()), 0644u);
  EXPECT_EQ(modeOf(installDir() / "logs"), 0755u);
  EXPECT_EQ(modeOf(logFile()), 0644u);
  EXPECT_EQ(readFile(logFile()), listeningLine(port));
  EXPECT_FALSE(fs::exists(prevLogFile()));

  const auto status = run({"status"});
  EXPECT_EQ(status.exitCode, 0);
  const std::string head =
      "{\n"
      "  \"browser_count\": 0,\n"
      "  \"browsers\": [],\n"
      "  \"extension_connected\": false,\n"
      "  \"extension_id\": \"\",\n"
      "  \"extension_version\": \"\",\n"
      "  \"port\": " +
      std::to_string(port) +
      ",\n"
      "  \"running\": true,\n"
      "  \"selected_device_id\": \"\",\n"
      "  \"uptime_seconds\": ";
  EXPECT_TRUE(status.out.starts_with(head)) << status.out;
  EXPECT_TRUE(status.out.ends_with(",\n  \"version\": \"0.1.2\"\n}\n")) << status.out;

  const auto stop = run({"stop"});
  EXPECT_EQ(stop.exitCode, 0);
  EXPECT_EQ(stop.out, kStopped);
  EXPECT_EQ(waitExit(*pid), 0);
  EXPECT_FALSE(fs::exists(pidFile()));
  EXPECT_EQ(readFile(logFile()), listeningLine(port) + "[tabrelay] stopped\n");
  EXPECT_EQ(run({"status"}).out, "{\"running\": false}\n");
}

TEST_F(DaemonProcess, SecondStartFindsTheFirstRunning) {
  const pid_t pid = start();
  const auto again = run({"start"});
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_EQ(again.out, "velto Tabrelay already running (version 0.1.2) on " + base(port) + "\n");
  EXPECT_EQ(readFile(pidFile()), std::to_string(pid));
  EXPECT_FALSE(fs::exists(prevLogFile())) << "no rotation";
  EXPECT_EQ(readFile(logFile()), listeningLine(port));
  EXPECT_EQ(childrenOfThisTest(), std::set<pid_t>{pid}) << "a second daemon was spawned";
}

TEST_F(DaemonProcess, ThreeStartsKeepTheLastTwoLogs) {
  std::vector<int> ports = {port, daemon_test::freePort(), daemon_test::freePort()};
  for (const int p : ports) {
    const pid_t pid = start({"--port", std::to_string(p)});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(run({"stop", "--port", std::to_string(p)}).out, kStopped);
    EXPECT_EQ(waitExit(pid), 0);
  }
  const auto run2 = listeningLine(ports[1]) + "[tabrelay] stopped\n";
  const auto run3 = listeningLine(ports[2]) + "[tabrelay] stopped\n";
  EXPECT_EQ(readFile(prevLogFile()), run2);
  EXPECT_EQ(readFile(logFile()), run3);

  EXPECT_EQ(run({"logs"}).out, run3);
  EXPECT_EQ(run({"logs", "-n", "5", "--prev"}).out, run2);
  EXPECT_EQ(run({"logs", "-n", "1", "--prev"}).out, "[tabrelay] stopped\n");
}

TEST_F(DaemonProcess, InvalidPortNeverBecomesHealthy) {
  const auto r = run({"start", "--port", "-1"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "daemon spawned but did not become healthy; check " + logFile().string() + "\n");
  // The child is left alone and its pid file stays; it has ended by itself.
  const pid_t pid = static_cast<pid_t>(std::strtol(readFile(pidFile()).c_str(), nullptr, 10));
  ASSERT_GT(pid, 0);
  EXPECT_EQ(waitExit(pid), 1);
  const auto log = readFile(logFile());
  EXPECT_NE(log.find("server error: "), std::string::npos) << log;
  EXPECT_NE(log.find(listeningLine(-1)), std::string::npos) << log;
}

TEST_F(DaemonProcess, HelpOptionPrintsUsageAndStartsAnyway) {
  const auto r = run({"start", "-h"});
  const auto pid = pidIn(r.out);
  ASSERT_TRUE(pid) << r.out << r.err;
  EXPECT_EQ(r.err, kFlagUsage);
  EXPECT_EQ(r.out, startedLine(*pid, port));  // the default port, from the environment here
}

TEST_F(DaemonProcess, PortZeroMeansTheDefault) {
  const auto r = run({"start", "--port", "0"});
  const auto pid = pidIn(r.out);
  ASSERT_TRUE(pid) << r.out << r.err;
  EXPECT_EQ(r.out, startedLine(*pid, port));
}

// Once serving, the first SIGINT or SIGTERM starts the graceful stop; a second one sent at once
// changes nothing.
TEST_F(DaemonProcess, SignalsStopTheDaemonGracefully) {
  struct Case {
    int signal;
    int count;
  };
  for (const auto [signal, count] : {Case{SIGTERM, 1}, Case{SIGINT, 1}, Case{SIGTERM, 2}}) {
    SCOPED_TRACE(std::string(strsignal(signal)) + " x" + std::to_string(count));
    const fs::path output = home.path() / "daemon.out";
    fs::remove(output);
    testing_support::writeFile(pidFile(), "12345");
    const pid_t pid = runDaemon(port, output);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(acceptsConnections(port)) << readFile(output);
    for (int i = 0; i < count; ++i) ASSERT_EQ(kill(pid, signal), 0);
    EXPECT_EQ(waitExit(pid), 0);
    EXPECT_FALSE(fs::exists(pidFile()));
    EXPECT_EQ(readFile(output), listeningLine(port) + "[tabrelay] stopped\n");
  }
}

TEST_F(DaemonProcess, DaemonExitsWhenItCannotListen) {
  daemon_test::FakeDaemon taken("{}");
  const fs::path output = home.path() / "daemon.out";
  const pid_t pid = runDaemon(taken.port(), output);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(waitExit(pid), 1);
  EXPECT_EQ(readFile(output), listeningLine(taken.port()) + "server error: listen tcp " +
                                  "127.0.0.1:" + std::to_string(taken.port()) +
                                  ": bind: Address already in use\n");
}

TEST_F(DaemonProcess, ShutdownRequestStopsTheDaemon) {
  const pid_t pid = start();
  ASSERT_GT(pid, 0);
  const auto reply = daemon_test::exchange(
      port, "POST /shutdown HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(reply.starts_with("HTTP/1.1 200 OK\r\n")) << reply;
  EXPECT_TRUE(reply.ends_with("\r\n\r\n{\"status\":\"shutting down\"}\n")) << reply;
  EXPECT_EQ(waitExit(pid), 0);
  EXPECT_FALSE(fs::exists(pidFile()));
  EXPECT_EQ(readFile(logFile()), listeningLine(port) + "[tabrelay] stopped\n");
}

// A daemon that no longer answers is still stopped through its pid.
TEST_F(DaemonProcess, StopSignalsADaemonThatDoesNotAnswer) {
  const pid_t pid = start();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  const auto r = run({"stop"});
  EXPECT_EQ(r.out, kStopped);
  EXPECT_FALSE(fs::exists(pidFile()));
  ASSERT_EQ(kill(pid, SIGCONT), 0);
  EXPECT_EQ(waitExit(pid), 0);  // the pending SIGTERM stops it gracefully
  EXPECT_TRUE(readFile(logFile()).ends_with("[tabrelay] stopped\n"));
}

TEST_F(DaemonProcess, RestartStopsThenStarts) {
  auto r = run({"restart"});
  auto pid = pidIn(r.out);
  ASSERT_TRUE(pid) << r.out << r.err;
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, kStopped + startedLine(*pid, port));

  r = run({"restart", "--port", std::to_string(port)});
  const auto second = pidIn(r.out);
  ASSERT_TRUE(second) << r.out << r.err;
  EXPECT_EQ(r.out, kStopped + startedLine(*second, port));
  EXPECT_NE(*second, *pid);
  EXPECT_EQ(waitExit(*pid), 0);
  EXPECT_EQ(readFile(prevLogFile()), listeningLine(port) + "[tabrelay] stopped\n");
}

// Both clients were connected before the stop began: both get the reply, the daemon stops once.
TEST_F(DaemonProcess, ShutdownRequestsAtTheSameMomentAreAllAnswered) {
  const std::string request = "POST /shutdown HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nContent-Length: 0\r\n\r\n";
  for (int trial = 0; trial < 10; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    const fs::path output = home.path() / "daemon.out";
    fs::remove(output);
    const pid_t pid = runDaemon(port, output);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(acceptsConnections(port)) << readFile(output);
    const int first = connectTo(port);
    const int second = connectTo(port);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    ASSERT_EQ(::write(first, request.data(), request.size()), ssize_t(request.size()));
    ASSERT_EQ(::write(second, request.data(), request.size()), ssize_t(request.size()));
    for (const auto& reply : {readToEnd(first), readToEnd(second)}) {
      EXPECT_TRUE(reply.starts_with("HTTP/1.1 200 OK\r\n")) << reply;
      EXPECT_TRUE(reply.ends_with("\r\n\r\n{\"status\":\"shutting down\"}\n")) << reply;
    }
    EXPECT_EQ(waitExit(pid), 0);
    EXPECT_EQ(readFile(output), listeningLine(port) + "[tabrelay] stopped\n");
  }
}

// With no descriptor left, accept fails until a connection ends: the daemon waits between
// attempts instead of spinning, says so once, and serves again once descriptors are free.
TEST_F(DaemonProcess, AcceptFailuresBackOffAndRecover) {
  const fs::path output = home.path() / "daemon.out";
  rlimit own{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &own), 0);
  rlimit few = own;
  few.rlim_cur = 32;  // inherited by the daemon
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &few), 0);
  const pid_t pid = runDaemon(port, output);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &own), 0);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(acceptsConnections(port)) << readFile(output);

  std::vector<int> clients;
  for (int i = 0; i < 48; ++i) {
    const int fd = connectTo(port);
    if (fd >= 0) clients.push_back(fd);
  }
  std::this_thread::sleep_for(300ms);
  const long before = cpuTicks(pid);
  std::this_thread::sleep_for(1s);
  const long used = cpuTicks(pid) - before;
  // A spinning accept loop burns a whole core (about 100 ticks a second).
  EXPECT_LT(used, 30) << "CPU ticks in 1 s";
  // Counted while no descriptor is free: once the clients go, the daemon takes the queued
  // connections as descriptors come back, and a run of failures may end and start again.
  const auto log = readFile(output);
  int failures = 0;
  for (auto at = log.find("accept failed: "); at != std::string::npos;
       at = log.find("accept failed: ", at + 1)) {
    ++failures;
  }
  EXPECT_EQ(failures, 1) << log;

  for (const int fd : clients) ::close(fd);
  std::string status;
  for (int attempt = 0; attempt < 50 && !status.starts_with("HTTP/1.1 200"); ++attempt) {
    std::this_thread::sleep_for(100ms);
    status = daemon_test::exchange(
        port, "GET /status HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                  "\r\nConnection: close\r\n\r\n");
  }
  EXPECT_TRUE(status.starts_with("HTTP/1.1 200")) << status;
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_EQ(waitExit(pid), 0);
}

}  // namespace
