// What `velto-cu-helper mcp` adds to a command: the round trip of one tools/call beside the same
// command sent to the helper's line mode, one request at a time, the two alternating in one run
// on the simulated desktop of a scene file.
// Usage: helper_mcp_bench [calls] (VELTO_SIM_SCENE names the scene; the test scene by default)
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The helper in one of its modes, with pipes on its standard input and output.
class Helper {
 public:
  explicit Helper(std::vector<std::string> args) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) std::exit(1);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&files, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&files, in[1]);
    posix_spawn_file_actions_addclose(&files, out[0]);
    args.insert(args.begin(), HELPER_PATH);
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, HELPER_PATH, &files, nullptr, argv.data(), environ) != 0) {
      std::exit(1);
    }
    posix_spawn_file_actions_destroy(&files);
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }

  ~Helper() {
    ::close(to_);
    ::close(from_);
    ::waitpid(pid_, nullptr, 0);
  }

  // Sends one line and waits for the reply line; returns the reply.
  std::string roundTrip(const std::string& line) {
    for (std::size_t done = 0; done < line.size();) {
      const auto n = ::write(to_, line.data() + done, line.size() - done);
      if (n <= 0) std::exit(1);
      done += static_cast<std::size_t>(n);
    }
    for (;;) {
      if (const auto newline = buffer_.find('\n'); newline != std::string::npos) {
        std::string reply = buffer_.substr(0, newline);
        buffer_.erase(0, newline + 1);
        return reply;
      }
      char chunk[1 << 16];
      const auto n = ::read(from_, chunk, sizeof chunk);
      if (n <= 0) std::exit(1);
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  std::string buffer_;
};

double microseconds(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

struct Command {
  const char* name;
  std::string args;  // JSON object
};

}  // namespace

int main(int argc, char** argv) {
  const int calls = argc > 1 ? std::atoi(argv[1]) : 20000;
  const int warmup = 500;
  ::setenv("VELTO_SIM_SCENE", DEFAULT_SCENE, 0);

  Helper lines({});
  Helper mcp({"mcp"});
  mcp.roundTrip(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":)"
                R"({"protocolVersion":"2025-06-18"}})"
                "\n");

  const Command commands[] = {
      {"ping", "{}"},
      {"list_windows", R"({"bundleId":"com.example.app"})"},
      {"ax_summary", R"({"bundleId":"com.example.app"})"},
  };
  std::printf("calls per command: %d (after %d of warm-up), one at a time, alternating\n", calls,
              warmup);
  std::printf("%-14s %12s %12s %12s %12s %12s\n", "command", "lines p50", "mcp p50", "added p50",
              "lines p90", "mcp p90");
  for (const auto& command : commands) {
    const std::string line =
        std::string(R"({"id":1,"cmd":")") + command.name + R"(","args":)" + command.args + "}\n";
    const std::string call = std::string(R"({"jsonrpc":"2.0","id":1,"method":"tools/call",)") +
                             R"("params":{"name":")" + command.name + R"(","arguments":)" +
                             command.args + "}}\n";
    std::vector<double> lineTimes, mcpTimes;
    for (int i = 0; i < warmup + calls; ++i) {
      const auto start = Clock::now();
      const auto reply = lines.roundTrip(line);
      const auto middle = Clock::now();
      const auto response = mcp.roundTrip(call);
      const auto end = Clock::now();
      if (reply.find(R"("ok":true)") == std::string::npos ||
          response.find(R"("isError":false)") == std::string::npos) {
        std::fprintf(stderr, "%s failed:\n%s\n%s\n", command.name, reply.c_str(), response.c_str());
        return 1;
      }
      if (i < warmup) continue;
      lineTimes.push_back(microseconds(middle - start));
      mcpTimes.push_back(microseconds(end - middle));
    }
    const double linesMedian = percentile(lineTimes, 0.5), mcpMedian = percentile(mcpTimes, 0.5);
    std::printf("%-14s %9.1f us %9.1f us %9.1f us %9.1f us %9.1f us\n", command.name, linesMedian,
                mcpMedian, mcpMedian - linesMedian, percentile(lineTimes, 0.9),
                percentile(mcpTimes, 0.9));
  }
}
