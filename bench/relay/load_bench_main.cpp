// tabrelay_load_bench [measured-ms]: tool calls per second and latency through the real daemon
// (velto-tabrelay --daemon-run, a child process with a temporary HOME on a free loopback port)
// beside relay_baseline, the least a relay does, with the same agents and the same echo
// extension, for 1, 8 and 64 concurrent agents. Then a 48 MiB screenshot through the daemon
// (the time of the whole call, its CPU and the daemon's peak resident memory) against the
// baseline carrying the same message plus decoding and writing the bytes alone; and small calls
// to a second browser alone and while screenshots flow. Prints Markdown tables.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/beast/core/detail/base64.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/value_to.hpp>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/relay/agents.h"
#include "bench/relay/echo_extension.h"
#include "bench/relay/server_process.h"

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using namespace relay_bench;

constexpr int kAgentCounts[] = {1, 8, 64};
// Each N is measured this many times per server, alternating, so that a change in the load of
// the shared machine falls on both alike.
constexpr int kRounds = 2;
constexpr const char* kEchoCommand =
    R"({"action":"get_page_text","args":{"tabId":1},"session":"bench"})";

// The screenshot: 48 MiB of Base64 text, the decoding of 36 MiB of random bytes. (Base64 of
// 48 MiB of bytes would be 64 MiB of text, more than a WebSocket message may hold.)
constexpr std::size_t kScreenshotBytes = 36u << 20;
constexpr std::size_t kScreenshotBase64 = 48u << 20;
constexpr int kScreenshots = 3;
// Long enough for several screenshots to pass while small calls are measured.
constexpr std::chrono::milliseconds kSmallCallsWarmUp{1000};
constexpr std::chrono::milliseconds kSmallCallsMeasured{4000};
constexpr double kMiB = 1024.0 * 1024.0;

// A folder under the system's temporary folder, removed with everything in it at the end.
class TempHome {
 public:
  TempHome() {
    std::string pattern = (fs::temp_directory_path() / "tabrelay-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempHome() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// One server under load: its figures summed over the rounds.
struct Side {
  explicit Side(ServerProcess& s) : server(s) {}

  ServerProcess& server;
  std::vector<double> latencyUs;
  double seconds = 0;
  std::uint64_t totalCalls = 0;
  double cpuSeconds = 0;

  void measure(const LoadPlan& plan) {
    const double cpuBefore = server.cpuSeconds();
    auto result = runLoad(plan);
    cpuSeconds += server.cpuSeconds() - cpuBefore;
    latencyUs.insert(latencyUs.end(), result.latencyUs.begin(), result.latencyUs.end());
    seconds += result.seconds;
    totalCalls += result.totalCalls;
  }
  double callsPerSecond() const { return static_cast<double>(latencyUs.size()) / seconds; }
  double cpuUsPerCall() const { return cpuSeconds * 1e6 / static_cast<double>(totalCalls); }
  // Nearest-rank percentile.
  double percentile(double p) {
    std::sort(latencyUs.begin(), latencyUs.end());
    const auto rank =
        static_cast<std::size_t>(std::ceil(p * static_cast<double>(latencyUs.size())));
    return latencyUs[std::max<std::size_t>(rank, 1) - 1];
  }
};

std::string loadAverage() {
  std::ifstream file("/proc/loadavg");
  std::string one, five;
  file >> one >> five;
  return one + " " + five;
}

void runThroughput(ServerProcess& baseline, ServerProcess& relay,
                   std::chrono::milliseconds measured) {
  std::printf(
      "| N | baseline calls/s | relay calls/s | relay/baseline | baseline p50 µs | relay p50 µs | "
      "ratio | baseline p99 µs | relay p99 µs | ratio | server CPU µs/call baseline / relay | "
      "goals |\n|---|---|---|---|---|---|---|---|---|---|---|---|\n");
  for (const int agents : kAgentCounts) {
    Side base{baseline}, daemon{relay};
    for (int round = 0; round < kRounds; ++round) {
      for (Side* side : {&base, &daemon}) {
        side->measure({.port = side->server.port(),
                       .agents = agents,
                       .measured = measured,
                       .body = kEchoCommand,
                       .expectedBody = kEchoData});
      }
    }
    const double throughput = daemon.callsPerSecond() / base.callsPerSecond();
    const double p50 = daemon.percentile(0.5) / base.percentile(0.5);
    const double p99 = daemon.percentile(0.99) / base.percentile(0.99);
    const bool met = p50 <= 1.5 && throughput >= 0.7;
    std::printf(
        "| %d | %.0f | %.0f | %.2f | %.0f | %.0f | %.2f | %.0f | %.0f | %.2f | %.1f / %.1f | %s "
        "|\n",
        agents, base.callsPerSecond(), daemon.callsPerSecond(), throughput, base.percentile(0.5),
        daemon.percentile(0.5), p50, base.percentile(0.99), daemon.percentile(0.99), p99,
        base.cpuUsPerCall(), daemon.cpuUsPerCall(), met ? "met" : "missed");
    std::fflush(stdout);
  }
}

// The `data` of the screenshot answer, with its decoded bytes and its Base64 text.
std::string screenshotData(std::string& bytes, std::string& base64) {
  bytes.assign(kScreenshotBytes, '\0');
  std::mt19937_64 random(20261214);
  for (std::size_t i = 0; i < bytes.size(); i += 8) {
    const auto word = random();
    std::memcpy(bytes.data() + i, &word, std::min<std::size_t>(8, bytes.size() - i));
  }
  namespace base64code = boost::beast::detail::base64;
  base64.resize(base64code::encoded_size(bytes.size()));
  base64.resize(base64code::encode(base64.data(), bytes.data(), bytes.size()));
  if (base64.size() != kScreenshotBase64) throw std::logic_error("screenshot size");
  return R"({"base64":")" + base64 +
         R"(","format":"png","height":2880,"mimeType":"image/png","viewportHeight":1440,)"
         R"("viewportWidth":2560,"width":5120})";
}

// The screenshot tool call, addressed to the extension that answers it (the daemon may have a
// second one connected; the baseline ignores the key).
constexpr const char* kScreenshotCommand =
    R"({"action":"screenshot","args":{"format":"png"},"session":"bench","deviceId":"bench-device"})";

// Checks that the reply names a capture file holding exactly the decoded bytes and carries the
// Base64 text, then removes the file.
void checkCapture(const std::string& reply, const std::string& base64, const std::string& bytes) {
  const auto object = json::parse(reply).as_object();
  const auto path = json::value_to<std::string>(object.at("path"));
  std::string stored;
  {
    std::ifstream file(path, std::ios::binary);
    stored.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  const bool whole = object.at("sizeBytes").to_number<std::uint64_t>() == bytes.size() &&
                     stored == bytes && object.at("base64").as_string() == base64;
  fs::remove(path);
  if (!whole) throw std::runtime_error("screenshot reply does not match: " + path);
}

double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// What a relay that stores the capture adds to carrying it, done alone: decoding the Base64 text
// (Beast's plain table decoder) and writing the bytes to a new file in `dir`.
double decodeAndWriteMs(const std::string& base64, const fs::path& dir) {
  namespace base64code = boost::beast::detail::base64;
  const auto path = dir / "decoded.png";
  const auto start = std::chrono::steady_clock::now();
  std::string bytes(base64code::decoded_size(base64.size()), '\0');
  bytes.resize(base64code::decode(bytes.data(), base64.data(), base64.size()).first);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  for (std::string_view rest = bytes; fd >= 0 && !rest.empty();) {
    const auto n = ::write(fd, rest.data(), rest.size());
    if (n <= 0) throw std::runtime_error("write failed");
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  if (fd < 0 || ::close(fd) != 0) throw std::runtime_error("cannot write " + path.string());
  const double ms = msSince(start);
  fs::remove(path);
  return ms;
}

// The 48 MiB screenshot through the daemon against the baseline: the baseline relay carrying the
// same message plus the decoding and writing of its bytes alone, alternating, in one run.
void runScreenshots(ServerProcess& baseline, ServerProcess& relay, const std::string& data,
                    const std::string& base64, const std::string& bytes, const fs::path& dir) {
  std::printf(
      "\nScreenshot: %zu bytes of Base64 text (%.0f MiB; %zu random bytes decoded)\n\n"
      "| call | baseline relay ms | decode + write ms | baseline ms | daemon whole call ms | "
      "daemon / baseline | server CPU ms baseline relay / daemon | daemon RSS before MiB | "
      "daemon peak MiB | peak / payload |\n|---|---|---|---|---|---|---|---|---|---|\n",
      kScreenshotBase64, kScreenshotBase64 / kMiB, kScreenshotBytes);
  for (int call = 1; call <= kScreenshots; ++call) {
    double baselineCpu = baseline.cpuSeconds();
    auto start = std::chrono::steady_clock::now();
    const auto relayed = postCommand(baseline.port(), kScreenshotCommand, 2 * kScreenshotBase64);
    const double relayMs = msSince(start);
    baselineCpu = baseline.cpuSeconds() - baselineCpu;
    if (relayed != data) throw std::runtime_error("baseline screenshot reply does not match");
    const double storeMs = decodeAndWriteMs(base64, dir);

    const auto before = static_cast<double>(relay.statusBytes("VmRSS"));
    relay.resetPeak();
    double daemonCpu = relay.cpuSeconds();
    start = std::chrono::steady_clock::now();
    const auto reply = postCommand(relay.port(), kScreenshotCommand, 2 * kScreenshotBase64);
    const double ms = msSince(start);
    daemonCpu = relay.cpuSeconds() - daemonCpu;
    const auto peak = static_cast<double>(relay.statusBytes("VmHWM"));
    checkCapture(reply, base64, bytes);
    const double baselineMs = relayMs + storeMs;
    std::printf("| %d | %.0f | %.0f | %.0f | %.0f | %.2f | %.0f / %.0f | %.1f | %.1f | %.2f |\n",
                call, relayMs, storeMs, baselineMs, ms, ms / baselineMs, baselineCpu * 1e3,
                daemonCpu * 1e3, before / kMiB, peak / kMiB, peak / kScreenshotBase64);
    std::fflush(stdout);
  }
}

// Small tool calls on their own connections to a second browser, alone and while screenshots
// flow back to back through the daemon on another connection.
void runSmallCallsBesideScreenshots(ServerProcess& relay) {
  EchoExtension small(relay.port(), "bench-small");
  const std::string command =
      R"({"action":"get_page_text","args":{"tabId":1},"session":"bench","deviceId":"bench-small"})";
  std::printf(
      "\nSmall calls (another browser, N agents) alone and beside screenshots sent back to "
      "back:\n\n"
      "| N | screenshots | small calls/s | p50 µs | p99 µs | screenshots done |\n"
      "|---|---|---|---|---|---|\n");
  for (const int agents : {1, 8}) {
    for (const bool withScreenshots : {false, true, false, true}) {
      std::atomic<bool> stop{false};
      std::atomic<int> shots{0};
      std::exception_ptr failure;
      std::thread sender;
      if (withScreenshots) {
        sender = std::thread([&] {
          try {
            while (!stop) {
              const auto reply =
                  postCommand(relay.port(), kScreenshotCommand, 2 * kScreenshotBase64);
              fs::remove(json::value_to<std::string>(json::parse(reply).at("path")));
              ++shots;
            }
          } catch (...) {
            failure = std::current_exception();
          }
        });
      }
      Side side{relay};
      side.measure({.port = relay.port(),
                    .agents = agents,
                    .warmUp = kSmallCallsWarmUp,
                    .measured = kSmallCallsMeasured,
                    .body = command,
                    .expectedBody = kEchoData});
      stop = true;
      if (sender.joinable()) sender.join();
      if (failure) std::rethrow_exception(failure);
      std::printf("| %d | %s | %.0f | %.0f | %.0f | %d |\n", agents,
                  withScreenshots ? "flowing" : "none", side.callsPerSecond(), side.percentile(0.5),
                  side.percentile(0.99), shots.load());
      std::fflush(stdout);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::chrono::milliseconds measured(argc > 1 ? std::stol(argv[1]) : 1500);
  try {
    TempHome home;
    // Both servers are started before any thread of this process.
    ServerProcess relay(
        [](std::uint16_t port) {
          return std::vector<std::string>{TABRELAY_PATH, "--daemon-run", "--port",
                                          std::to_string(port)};
        },
        {"HOME=" + home.path().string()}, (home.path() / "relay.log").string());
    ServerProcess baseline(
        [](std::uint16_t port) {
          return std::vector<std::string>{BASELINE_PATH, std::to_string(port)};
        },
        {}, (home.path() / "baseline.log").string());
    EchoExtension relayExtension(relay.port()), baselineExtension(baseline.port());
    std::string bytes, base64;
    const auto data = screenshotData(bytes, base64);
    relayExtension.setScreenshot(data);
    baselineExtension.setScreenshot(data);

    std::printf("%ld cores, load average %s; %d rounds of %ld ms per server and N\n\n",
                ::sysconf(_SC_NPROCESSORS_ONLN), loadAverage().c_str(), kRounds,
                static_cast<long>(measured.count()));
    runThroughput(baseline, relay, measured);
    runScreenshots(baseline, relay, data, base64, bytes, home.path());
    runSmallCallsBesideScreenshots(relay);
    std::printf("\nload average at the end %s\n", loadAverage().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tabrelay_load_bench: %s\n", e.what());
    return 1;
  }
}
