// The daemon as a process under hostile and heavy loopback load: idle connections, slow clients,
// a stalled extension, extension churn and malformed input. Each phase measures tool-call
// latency and prints its figures; /status is asked throughout. The checks are bounds that no
// healthy run comes near: calls keep within ten times their unloaded latency and 250 ms, /status
// always answers, and the daemon's descriptors and resident memory come back to where they started.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <boost/json.hpp>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "common/testing/files.h"
#include "common/testing/temp_dir.h"
#include "daemon/test/daemon_child.h"
#include "daemon/test/fake_daemon.h"
#include "daemon/test/stress_clients.h"
#include "daemon/test/support/test_server.h"

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using daemon_test::EchoExtension;
using daemon_test::RawConnection;
using daemon_test::webSocketFrame;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr char kEchoDevice[] = "echo";
// The daemon's limit on one WebSocket message.
constexpr std::uint64_t kMaxMessage = 64u << 20;

// Freed memory stays with the allocator, so resident memory may end above its start by what the
// heaviest phase held; a leak of every connection or call would exceed this. AddressSanitizer
// also keeps freed blocks in its quarantine (256 MiB by default) and maps shadow memory.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kRssSlackKiB = (64 + 448) * 1024;
#else
constexpr long kRssSlackKiB = 64 * 1024;
#endif
// Descriptors the daemon may hold beyond its start for a moment after the last client left.
constexpr long kFdSlack = 2;

long fdCount(pid_t pid) {
  std::error_code ec;
  long n = 0;
  for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec), end; !ec && it != end;
       it.increment(ec)) {
    ++n;
  }
  return n;
}

long rssKiB(pid_t pid) {
  const auto status = testing_support::readFile("/proc/" + std::to_string(pid) + "/status");
  const auto at = status.find("VmRSS:");
  return at == std::string::npos ? -1 : std::strtol(status.c_str() + at + 6, nullptr, 10);
}

struct Latencies {
  double median = 0, p95 = 0, max = 0;  // milliseconds
  int failures = 0;
};

std::string describe(const Latencies& l) {
  char text[160];
  std::snprintf(text, sizeof text, "median %.2f ms, p95 %.2f ms, max %.2f ms, %d failed", l.median,
                l.p95, l.max, l.failures);
  return text;
}

std::string commandBody(const json::object& args, const std::string& deviceID) {
  return json::serialize(json::object{{"action", "echo"}, {"args", args}, {"deviceId", deviceID}});
}

// `count` tool calls one after another to the echo extension, each checked for its own result.
Latencies measureCalls(int port, int count) {
  std::vector<double> ms;
  Latencies result;
  for (int i = 0; i < count; ++i) {
    const json::object args{{"call", i}};
    const auto begin = Clock::now();
    try {
      const auto reply = daemon_test::httpRequest(
          static_cast<std::uint16_t>(port), daemon_test::http::verb::post, "/command",
          commandBody(args, kEchoDevice), {{"Content-Type", "application/json"}}, 10s);
      if (reply.status != 200 || json::parse(reply.body) != args) ++result.failures;
    } catch (const std::exception&) {
      ++result.failures;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
  }
  std::sort(ms.begin(), ms.end());
  result.median = ms[ms.size() / 2];
  result.p95 = ms[ms.size() * 95 / 100];
  result.max = ms.back();
  return result;
}

bool statusAnswers(int port) {
  try {
    return daemon_test::httpRequest(static_cast<std::uint16_t>(port), daemon_test::http::verb::get,
                                    "/status", {}, {}, 5s)
               .status == 200;
  } catch (const std::exception&) {
    return false;
  }
}

// Asks /status every 100 ms on a thread of its own until stopped.
class StatusProbe {
 public:
  explicit StatusProbe(int port)
      : thread_([this, port] {
          while (!stop_) {
            const auto begin = Clock::now();
            const bool answered = statusAnswers(port);
            const double ms =
                std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
            {
              std::lock_guard lock(mu_);
              ++asked_;
              if (!answered) ++unanswered_;
              slowest_ = std::max(slowest_, ms);
            }
            std::this_thread::sleep_for(100ms);
          }
        }) {}
  ~StatusProbe() { stop(); }

  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  int asked() {
    std::lock_guard lock(mu_);
    return asked_;
  }
  int unanswered() {
    std::lock_guard lock(mu_);
    return unanswered_;
  }
  double slowestMs() {
    std::lock_guard lock(mu_);
    return slowest_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  int asked_ = 0;
  int unanswered_ = 0;
  double slowest_ = 0;
  std::thread thread_;
};

// One daemon for the whole suite, so that its descriptors and memory can be compared after
// every phase has run. The phases run in the order they are written.
class DaemonStress : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = new testing_support::TempDir();
    port_ = daemon_test::freePort();
    pid_ = daemon_test::spawnDaemon(TABRELAY_PATH, port_, home_->path(), home_->path() / "out");
    ASSERT_GT(pid_, 0);
    ASSERT_TRUE(daemon_test::acceptsConnections(port_));
    echo_ = new EchoExtension(port_, kEchoDevice);
    baseline_ = measureCalls(port_, 50);
    std::printf("baseline calls: %s\n", describe(baseline_).c_str());
    EXPECT_EQ(baseline_.failures, 0);
    startFds_ = fdCount(pid_);
    startRss_ = rssKiB(pid_);
    std::printf("start: %ld descriptors, %ld KiB resident\n", startFds_, startRss_);
    probe_ = new StatusProbe(port_);
  }

  void SetUp() override { ASSERT_NE(probe_, nullptr) << "the daemon did not start"; }

  static void TearDownTestSuite() {
    delete probe_;
    delete echo_;
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    delete home_;
  }

  // Calls under load keep within this of the unloaded median: the machine is shared, and the
  // daemon also answers the load itself; a call held up behind a misbehaving client is not.
  static double latencyBoundMs() { return 10 * baseline_.median + 250; }

  static void expectCallsKeepUp(const char* phase, int count) {
    const auto loaded = measureCalls(port_, count);
    std::printf("%s: calls %s (bound on the median %.2f ms)\n", phase, describe(loaded).c_str(),
                latencyBoundMs());
    EXPECT_EQ(loaded.failures, 0) << phase;
    EXPECT_LT(loaded.median, latencyBoundMs()) << phase;
    EXPECT_TRUE(statusAnswers(port_)) << phase;
  }

  static inline testing_support::TempDir* home_ = nullptr;
  static inline int port_ = 0;
  static inline pid_t pid_ = 0;
  static inline EchoExtension* echo_ = nullptr;
  static inline StatusProbe* probe_ = nullptr;
  static inline Latencies baseline_;
  static inline long startFds_ = 0;
  static inline long startRss_ = 0;
};

TEST_F(DaemonStress, IdleConnectionsLeaveCallsFast) {
  std::vector<RawConnection> idle;
  for (int i = 0; i < 300; ++i) {
    idle.emplace_back(port_);
    // A third stop in the middle of a request head, the rest never send a byte.
    if (i % 3 == 0) idle.back().send("GET /status HTTP/1.1\r\nHost: 127.");
  }
  // The daemon accepts them as it gets to them.
  long held = fdCount(pid_);
  for (const auto deadline = Clock::now() + 3s;
       held < startFds_ + 300 - kFdSlack && Clock::now() < deadline;) {
    std::this_thread::sleep_for(20ms);
    held = fdCount(pid_);
  }
  std::printf("300 idle connections: daemon holds %ld descriptors\n", held);
  expectCallsKeepUp("300 idle connections", 50);
}

TEST_F(DaemonStress, SlowClientsLeaveCallsFast) {
  const std::string request = "GET /status HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                              "\r\nConnection: close\r\n\r\n";
  // Clients that send their request head a byte every 30 ms.
  std::vector<RawConnection> trickling;
  for (int i = 0; i < 20; ++i) trickling.emplace_back(port_);
  std::thread trickle([&] {
    for (const char byte : request) {
      for (auto& client : trickling) client.send(std::string_view(&byte, 1));
      std::this_thread::sleep_for(30ms);
    }
  });
  // Clients that pipeline thousands of requests and never read a reply.
  std::string pipelined;
  for (int i = 0; i < 1000; ++i) {
    pipelined += "GET /status HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n\r\n";
  }
  std::vector<RawConnection> deaf;
  std::size_t written = 0;
  for (int i = 0; i < 20; ++i) {
    deaf.emplace_back(port_);
    // A small window fills with replies soon, so that the daemon's writes to it wait.
    const int window = 4096;
    setsockopt(deaf.back().fd(), SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
    written += deaf.back().sendWithoutWaiting(pipelined);
  }
  std::printf("slow clients: 20 trickling, 20 not reading (%zu KiB of requests written)\n",
              written / 1024);
  expectCallsKeepUp("slow clients", 30);
  trickle.join();
  for (auto& client : trickling) {
    const auto reply = client.readUntilClosed(10s);
    EXPECT_TRUE(reply.closed);
    EXPECT_EQ(reply.bytes.rfind("HTTP/1.1 200", 0), 0u) << reply.bytes;
  }
}

TEST_F(DaemonStress, StalledExtensionLeavesOthersFast) {
  constexpr char kStalledDevice[] = "stalled";
  std::vector<RawConnection> agents;
  {
    // Registers, then reads nothing more: calls of a megabyte each fill the connection until
    // the daemon's sends to it block.
    daemon_test::FakeExtension stalled(static_cast<std::uint16_t>(port_));
    stalled.hello(kStalledDevice);
    const std::string blob(1 << 20, 'x');
    for (int i = 0; i < 16; ++i) {
      const auto body = commandBody({{"blob", blob}}, kStalledDevice);
      agents.emplace_back(port_);
      ASSERT_TRUE(agents.back().send(
          "POST /command HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
          "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
          "\r\n\r\n" + body));
    }
    std::printf("stalled extension: 16 calls of 1 MiB sent to it\n");
    expectCallsKeepUp("stalled extension", 30);
  }
  // Its disconnect ends every call that went to it.
  const auto begin = Clock::now();
  for (auto& agent : agents) {
    const auto reply = agent.readUntil("\r\n\r\n", 15s);
    EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply;
  }
  std::printf("stalled extension: its calls answered %.0f ms after it left\n",
              std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
}

TEST_F(DaemonStress, ExtensionChurnLeavesNoBrowsers) {
  const auto begin = Clock::now();
  for (int i = 0; i < 100; ++i) {
    daemon_test::FakeExtension churning(static_cast<std::uint16_t>(port_));
    churning.hello("churn-" + std::to_string(i % 5));
    // Half leave with a close handshake, half drop the connection.
    if (i % 2 == 0) churning.close();
  }
  std::printf("extension churn: 100 connect-hello-disconnect cycles in %.0f ms\n",
              std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
  std::int64_t browsers = -1;
  for (const auto deadline = Clock::now() + 10s; Clock::now() < deadline;) {
    const auto status = daemon_test::httpRequest(static_cast<std::uint16_t>(port_),
                                                 daemon_test::http::verb::get, "/status");
    browsers = json::parse(status.body).at("browser_count").to_number<std::int64_t>();
    if (browsers == 1) break;
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(browsers, 1) << "only the echo extension stays registered";
  expectCallsKeepUp("after extension churn", 30);
}

TEST_F(DaemonStress, MalformedInputIsRefused) {
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n";
  struct Case {
    const char* name;
    bool webSocket;  // sent after a successful upgrade to /ws
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"reserved opcode", true, webSocketFrame(0x83, "x")},
      {"unmasked client frame", true, webSocketFrame(0x81, "{}", false)},
      {"invalid UTF-8 text", true, webSocketFrame(0x81, "{\"type\":\"\xC3\x28\"}")},
      {"continuation first", true, webSocketFrame(0x80, "x")},
      {"reserved bits", true, webSocketFrame(0xC1, "{}")},
      {"control frame over 125 bytes", true, webSocketFrame(0x89, std::string(126, 'p'))},
      {"fragmented control frame", true, webSocketFrame(0x09, "p")},
      {"TLS client hello", false, std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11)},
      {"binary garbage", false, std::string("\x00\xff\x7f\r\n\r\n", 7)},
      {"negative length", false,
       "POST /command HTTP/1.1\r\n" + host + "Content-Length: -1\r\n\r\n"},
      {"overflowing length", false,
       "POST /command HTTP/1.1\r\n" + host + "Content-Length: 99999999999999999999\r\n\r\n"},
      {"bad chunk", false,
       "POST /command HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\nzz\r\n"},
      {"head over the limit", false,
       "GET /status HTTP/1.1\r\n" + host + "X-Filler: " + std::string(2 << 20, 'f') + "\r\n\r\n"},
  };
  for (int round = 0; round < 5; ++round) {
    for (const auto& c : cases) {
      auto connection = c.webSocket ? daemon_test::openWebSocket(port_) : RawConnection(port_);
      connection.send(c.bytes);
      // Refused by closing the connection, or by an error reply.
      const auto reply = connection.readUntilClosed(10s);
      const bool errorReply = reply.bytes.rfind("HTTP/1.1 4", 0) == 0;
      EXPECT_TRUE(reply.closed || errorReply) << c.name << ": " << reply.bytes.substr(0, 200);
    }
  }
  std::printf("malformed input: %zu kinds, 5 rounds each\n", cases.size());

  // A frame whose header states a length past the message limit (alone, or added to the frames
  // of its message before it) is refused with 1009 as soon as its header has been read, although
  // its peer then stalls, with or without a first byte of the frame's payload.
  const std::string tooBig = "\x88\x02\x03\xF1";  // close frame, status 1009
  {
    const std::string firstFragment = webSocketFrame(0x01, std::string(1 << 10, 'a'));
    const std::string headerOnly = webSocketFrame(0x82, "", true, kMaxMessage + 1);
    const std::pair<const char*, std::string> stalling[] = {
        {"frame stating the limit + 1",
         webSocketFrame(0x82, std::string(64 << 10, 'a'), true, kMaxMessage + 1)},
        {"frame stating 2^63 - 1",
         webSocketFrame(0x82, "a", true, std::uint64_t{0x7FFF'FFFF'FFFF'FFFF})},
        {"second fragment past the limit",
         firstFragment +
             webSocketFrame(0x80, std::string(64 << 10, 'a'), true, kMaxMessage - (1 << 10) + 1)},
        {"frame header alone", headerOnly},
    };
    for (const auto& [name, bytes] : stalling) {
      auto connection = daemon_test::openWebSocket(port_);
      const auto sent = Clock::now();
      connection.send(bytes);
      EXPECT_EQ(connection.readUntil(tooBig, 10s), tooBig) << name;
      std::printf("%s: refused after %.1f ms\n", name,
                  std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
    }
    // Refused while its read waits for the frame's bytes, a peer that goes on stalling is cut off.
    auto stalled = daemon_test::openWebSocket(port_);
    stalled.send(headerOnly);
    const auto reply = stalled.readUntilClosed(10s);
    EXPECT_TRUE(reply.closed);
    EXPECT_EQ(reply.bytes, tooBig);
    EXPECT_TRUE(statusAnswers(port_));
  }
  auto overLimit = daemon_test::openWebSocket(port_);
  overLimit.send(webSocketFrame(0x82, std::string(kMaxMessage + 1, 'a')));
  EXPECT_EQ(overLimit.readUntil(tooBig, 10s), tooBig);
  // The close handshake completes when this side answers after its whole frame.
  overLimit.send(webSocketFrame(0x88, "\x03\xF1"));
  EXPECT_TRUE(overLimit.readUntilClosed(10s).closed);
  expectCallsKeepUp("after malformed input", 30);
}

// Last: every phase's clients have gone, only the echo extension remains as at the start; then
// the daemon stops.
TEST_F(DaemonStress, DescriptorsAndMemoryReturnToStart) {
  probe_->stop();
  std::printf("status: %d asked, %d unanswered, slowest %.2f ms\n", probe_->asked(),
              probe_->unanswered(), probe_->slowestMs());
  EXPECT_EQ(probe_->unanswered(), 0);
  EXPECT_GT(probe_->asked(), 0);

  long fds = fdCount(pid_);
  for (const auto deadline = Clock::now() + 10s;
       fds > startFds_ + kFdSlack && Clock::now() < deadline;) {
    std::this_thread::sleep_for(50ms);
    fds = fdCount(pid_);
  }
  const long rss = rssKiB(pid_);
  std::printf("end: %ld descriptors (start %ld), %ld KiB resident (start %ld, bound %ld)\n", fds,
              startFds_, rss, startRss_, startRss_ + kRssSlackKiB);
  EXPECT_LE(fds, startFds_ + kFdSlack);
  EXPECT_GT(rss, 0);
  EXPECT_LT(rss, startRss_ + kRssSlackKiB);

  // A graceful stop ends with status 0; under LeakSanitizer that also means no leak was found.
  ASSERT_EQ(kill(pid_, SIGTERM), 0) << "the daemon is still running";
  int status = -1;
  for (const auto deadline = Clock::now() + 20s; Clock::now() < deadline;) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = 0;
      break;
    }
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(pid_, 0) << "the daemon did not stop";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << status << "\n"
      << testing_support::readFile(home_->path() / "out");
}

}  // namespace
