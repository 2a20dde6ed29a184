// A test-only entry that runs the daemon's server in the foreground: tests and benchmarks use
// it as a separate process. Usage: tabrelay_serve <install-dir> [port]; port 0 (the default)
// picks a free one. Prints "listening <port>" once bound and serves until standard input
// closes or POST /shutdown.
#include "daemon/internal/server/server.h"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tabrelay_serve <install-dir> [port]\n");
    return 2;
  }
  config::Config cfg{.Port = argc > 2 ? std::stoll(argv[2]) : 0, .InstallDir = argv[1]};
  auto srv = server::New(cfg, "0.1.2");
  if (auto listening = srv->Listen(); !listening) {
    std::fprintf(stderr, "server error: %s\n", listening.error().text.c_str());
    return 1;
  }
  std::printf("listening %u\n", static_cast<unsigned>(srv->Port()));
  std::fflush(stdout);
  std::thread serving([&] { srv->Serve(); });
  std::thread stdinWatch([&] {
    char byte;
    while (::read(0, &byte, 1) > 0) {
    }
    srv->ShutdownCh().fire();
  });
  stdinWatch.detach();
  srv->ShutdownCh().wait();
  srv->Shutdown(std::chrono::steady_clock::now() + std::chrono::seconds(3));
  serving.join();
  return 0;
}
