// The daemon itself: serve until a signal or POST /shutdown, then stop gracefully.
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "daemon/cli/commands.h"
#include "daemon/internal/fsutil/fsutil.h"
#include "daemon/internal/server/server.h"

namespace cli {
namespace {

// Requests in progress get this long to finish once the daemon is told to stop.
constexpr std::chrono::seconds kShutdownGrace{3};

// Screenshots pass through as buffers of tens of MiB. glibc raises its mmap threshold after the
// first such buffer is freed, so later ones come from the heap and stay resident after the call;
// a fixed threshold keeps every large buffer mapped on its own and returned when freed.
constexpr int kLargeBufferThreshold = 1 << 20;

}  // namespace

int runServer(const config::Config& cfg) {
  ::mallopt(M_MMAP_THRESHOLD, kLargeBufferThreshold);
  // The log file is our standard output: write each line as it is printed.
  ::setvbuf(stdout, nullptr, _IOLBF, 0);
  (void)fsutil::makeDirs(cfg.LogDir(), 0755);

  // SIGINT and SIGTERM are blocked in every thread (the server's threads inherit the mask) and
  // taken by one waiting thread, so they start the graceful stop instead of ending the process.
  // Once that thread has taken one, further signals stay pending and change nothing.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  const auto srv = server::New(cfg, kVersion);
  // Printed before serving starts so that a "server error:" line always follows it.
  const auto base = cfg.BaseURL();
  ::printf("[tabrelay] v%s listening on %s (ws %s/ws)\n", kVersion, base.c_str(), base.c_str());
  std::thread serving([&] {
    if (const auto served = srv->ListenAndServe(); !served) {
      ::fprintf(stderr, "server error: %s\n", served.error().text.c_str());
      ::fflush(nullptr);
      ::_exit(1);
    }
  });

  std::thread signalWaiter([&] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    srv->shutdownSignal().fire();
  });
  srv->shutdownSignal().wait();
  (void)srv->Shutdown(std::chrono::steady_clock::now() + kShutdownGrace);
  serving.join();
  // Wake the waiter if no signal came (its own SIGTERM is blocked and taken by sigwait).
  pthread_kill(signalWaiter.native_handle(), SIGTERM);
  signalWaiter.join();

  ::unlink(cfg.PidFile().c_str());
  ::puts("[tabrelay] stopped");
  return 0;
}

}  // namespace cli
