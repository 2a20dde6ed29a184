// start, stop, restart and status: the daemon's life as the command line drives it.
#include <stdio.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "common/json/json_text.h"
#include "daemon/cli/commands.h"
#include "daemon/cli/plain_text.h"
#include "daemon/cli/port_flag.h"
#include "daemon/cli/probe.h"
#include "daemon/internal/daemonctl/pidfile.h"
#include "daemon/internal/daemonctl/spawn_unix.h"
#include "daemon/internal/fsutil/fsutil.h"

namespace cli {
namespace {

// The daemon gets this many probes, this far apart, to answer after being spawned.
constexpr int kReadinessAttempts = 25;
constexpr std::chrono::milliseconds kReadinessInterval{100};
constexpr std::chrono::milliseconds kRestartPause{300};

}  // namespace

int cmdStart(const std::vector<std::string>& args, bool daemonMode) {
  const auto cfg = config::Load(portFlag(args));
  if (daemonMode) return runServer(cfg);
  return startDaemon(cfg, stdout);
}

int startDaemon(const config::Config& cfg, FILE* report, pid_t* spawned) {
  const auto base = cfg.BaseURL();
  if (const auto probe = probeStatus(cfg); probe.running) {
    ::fprintf(report, "velto Tabrelay already running (version %s) on %s\n",
              plainText(probe.status.if_contains("version")).c_str(), base.c_str());
    return 0;
  }
  const auto logDir = cfg.LogDir();
  if (const auto ec = fsutil::makeDirs(logDir, 0755)) {
    ::fprintf(stderr, "cannot create install dir: mkdir %s: %s\n", logDir.c_str(),
              ec.message().c_str());
    return 1;
  }
  rotateLog(cfg);
  const auto pid = daemonctl::Spawn(cfg.Port, cfg.LogFile());
  if (!pid) {
    ::fprintf(stderr, "failed to start daemon: %s\n", pid.error().text.c_str());
    return 1;
  }
  if (spawned) *spawned = *pid;
  daemonctl::WritePid(cfg.PidFile(), *pid);  // the daemon is found by its port all the same
  for (int attempt = 1; attempt <= kReadinessAttempts; ++attempt) {
    if (probeStatus(cfg).running) {
      ::fprintf(report, "velto Tabrelay daemon started (pid %d) on %s\n", *pid, base.c_str());
      return 0;
    }
    if (attempt < kReadinessAttempts) std::this_thread::sleep_for(kReadinessInterval);
  }
  ::fprintf(stderr, "daemon spawned but did not become healthy; check %s\n", cfg.LogFile().c_str());
  return 1;
}

int cmdStop(const std::vector<std::string>& args) {
  const auto cfg = config::Load(portFlag(args));
  if (probeStatus(cfg).running) requestShutdown(cfg);
  // Also for a daemon that no longer answers; Kill refuses a pid that is not such a daemon.
  if (const auto pid = daemonctl::ReadPid(cfg.PidFile())) (void)daemonctl::Kill(*pid);
  ::unlink(cfg.PidFile().c_str());
  ::puts("velto Tabrelay daemon stopped");
  return 0;
}

int cmdRestart(const std::vector<std::string>& args) {
  cmdStop(args);
  ::fflush(stdout);
  std::this_thread::sleep_for(kRestartPause);
  return cmdStart(args, false);
}

int cmdStatus(const std::vector<std::string>& args) {
  const auto cfg = config::Load(portFlag(args));
  const auto probe = probeStatus(cfg);
  auto style = jsontext::kDaemonStyle;
  style.indent = 2;
  const auto text = probe.running ? jsontext::write(probe.status, style) : std::nullopt;
  ::puts(text ? text->c_str() : R"({"running": false})");
  return 0;
}

}  // namespace cli
