// Pipes N "ping" requests through the helper's line mode and the same number of lines through
// a bare echo, and reports replies per second for both.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// Runs `program`, feeds it `count` copies of `line` from another thread, and returns the
// seconds until `count` reply lines have come back.
double pump(const char* program, const std::string& line, long count) {
  int in[2], out[2];
  if (pipe(in) || pipe(out)) std::exit(1);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[0]), close(in[1]), close(out[0]), close(out[1]);
    execl(program, program, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  const auto start = std::chrono::steady_clock::now();
  std::thread writer([&] {
    std::string batch;
    for (int i = 0; i < 1000; ++i) batch += line;
    for (long sent = 0; sent < count; sent += 1000) {
      const char* p = batch.data();
      size_t left = batch.size();
      while (left) {
        const ssize_t n = write(in[1], p, left);
        if (n <= 0) std::exit(1);
        p += n, left -= static_cast<size_t>(n);
      }
    }
    close(in[1]);
  });
  long replies = 0;
  char buf[1 << 16];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) {
    for (ssize_t i = 0; i < n; ++i) replies += buf[i] == '\n';
  }
  const auto seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  writer.join();
  close(out[0]);
  waitpid(pid, nullptr, 0);
  if (replies != count) {
    std::fprintf(stderr, "%s: %ld replies for %ld lines\n", program, replies, count);
    std::exit(1);
  }
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const long count = argc > 1 ? std::atol(argv[1]) : 1'000'000;
  const std::string ping = "{\"id\":1,\"cmd\":\"ping\"}\n";
  const double echo = pump(ECHO_PATH, ping, count);
  const double helper = pump(HELPER_PATH, ping, count);
  std::printf("lines: %ld\n", count);
  std::printf("bare echo:     %10.0f lines/s\n", count / echo);
  std::printf("helper ping:   %10.0f replies/s\n", count / helper);
  std::printf("helper / echo: %.2f\n", echo / helper);
}
