// velto-tabrelay mcp: a Model Context Protocol server on standard input and output. Each
// tools/call becomes POST /command to the daemon, on a worker thread of its own, so a slow call
// holds up neither other calls nor tools/list; replies are written whole, one line at a time.
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/beast/http/verb.hpp>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include "common/mcp/line_buffer.h"
#include "common/posix/write_all.h"
#include "daemon/cli/commands.h"
#include "daemon/cli/daemon_request.h"
#include "daemon/cli/mcp_options.h"
#include "daemon/cli/port_flag.h"
#include "daemon/cli/probe.h"
#include "daemon/cli/worker_pool.h"
#include "daemon/internal/mcp/protocol.h"
#include "daemon/internal/mcp/tool_result.h"
#include "daemon/internal/server/capture.h"

namespace cli {
namespace {

namespace http = boost::beast::http;

// A longer input line is answered with a parse error instead of being held in memory.
constexpr std::size_t kMaxLine = 64 << 20;

// Standard output, shared by the reading thread and every call.
class LineWriter {
 public:
  void write(std::string line) {
    line.push_back('\n');
    std::lock_guard lock(mu_);
    // A client that has gone away is noticed as the end of standard input.
    (void)posix::writeAll(STDOUT_FILENO, line);
  }

 private:
  std::mutex mu_;
};

// The daemon behind the tools: reached on its port, started by this server when nothing
// answers there.
class Daemon {
 public:
  explicit Daemon(config::Config cfg) : cfg_(std::move(cfg)) {}

  // POST /command. When nothing listens on the port, starts the daemon as `start` does and sends
  // the request once more; a call that reached the daemon is never sent twice.
  DaemonReply command(const std::string& body, RequestAbandon& abandon) {
    auto reply = post(body, abandon);
    if (reply.connected || abandon.abandoned() || !start()) return reply;
    return post(body, abandon);
  }

  std::string unreachable() const {
    return "The velto Tabrelay daemon at " + cfg_.BaseURL() +
           " does not answer and could not be started. Ask the user to run `velto-tabrelay "
           "start` (and `velto-tabrelay logs` if that fails), then call the tool again.";
  }

  std::string noAnswer() const {
    return "The velto Tabrelay daemon at " + cfg_.BaseURL() +
           " closed the connection without answering. Check `velto-tabrelay status` and "
           "`velto-tabrelay logs`, then call the tool again.";
  }

 private:
  DaemonReply post(const std::string& body, RequestAbandon& abandon) const {
    return requestDaemon(cfg_, http::verb::post, "/command", body, std::nullopt, &abandon);
  }

  // Calls that find no daemon at the same time start it once: the others wait here and then find
  // it answering.
  bool start() {
    std::lock_guard lock(startMu_);
    if (probeStatus(cfg_).running) return true;
    ::fprintf(stderr, "velto-tabrelay mcp: no daemon answered on %s; starting it\n",
              cfg_.BaseURL().c_str());
    pid_t spawned = 0;
    const bool started = startDaemon(cfg_, stderr, &spawned) == 0;
    if (spawned > 0) reapWhenItExits(spawned);
    return started;
  }

  // The daemon runs in a session of its own but stays this process's child: without a wait it
  // would linger as a zombie once it exits while this server runs on.
  static void reapWhenItExits(pid_t pid) {
    std::thread([pid] {
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }

  config::Config cfg_;
  std::mutex startMu_;
};

// The tool calls in progress, by request id, so that a cancellation finds its call.
class Calls {
 public:
  // False when a call with that id is in progress already.
  bool add(const std::string& idKey, std::shared_ptr<RequestAbandon> abandon) {
    std::lock_guard lock(mu_);
    return running_.emplace(idKey, std::move(abandon)).second;
  }

  void finish(const std::string& idKey) {
    std::lock_guard lock(mu_);
    running_.erase(idKey);
  }

  void cancel(const std::string& idKey) {
    std::lock_guard lock(mu_);
    if (const auto it = running_.find(idKey); it != running_.end()) it->second->abandon();
  }

  void abandonAll() {
    std::lock_guard lock(mu_);
    for (auto& [idKey, abandon] : running_) abandon->abandon();
  }

 private:
  std::mutex mu_;
  std::map<std::string, std::shared_ptr<RequestAbandon>> running_;
};

struct Server {
  mcp::ServerInfo info;
  mcp::ImagePolicy images;
  Daemon daemon;
  LineWriter out;
  Calls calls;
  WorkerPool workers;  // last: its threads are joined before the rest goes
};

// The response line for the call, or nothing when it was cancelled.
std::optional<std::string> runCall(Server& server, const mcp::ToolCall& call,
                                   RequestAbandon& abandon) {
  const auto reply = server.daemon.command(call.body, abandon);
  if (abandon.abandoned()) return std::nullopt;  // the client expects no response
  if (reply.body) {
    return mcp::resultLine(call.id, mcp::callResult(call.tool, *reply.body, server.images));
  }
  const auto text = reply.connected ? server.daemon.noAnswer() : server.daemon.unreachable();
  ::fprintf(stderr, "velto-tabrelay mcp: %s failed: %s\n", call.tool.c_str(), text.c_str());
  return mcp::resultLine(call.id,
                         mcp::toolResult(boost::json::array{mcp::textContent(text)}, true));
}

void startCall(Server& server, mcp::ToolCall call) {
  auto abandon = std::make_shared<RequestAbandon>();
  if (!server.calls.add(call.idKey, abandon)) {
    server.out.write(mcp::errorLine(call.id, mcp::kInvalidRequest,
                                    "Invalid Request: a request with this id is in progress"));
    return;
  }
  server.workers.run([&server, call = std::move(call), abandon = std::move(abandon)] {
    auto line = runCall(server, call, *abandon);
    // Done before the response goes out, so that a client may use the id again once it has it.
    server.calls.finish(call.idKey);
    if (line) server.out.write(std::move(*line));
  });
}

void take(Server& server, const mcp::Line& line) {
  auto outcome = mcp::handleLine(line, server.info);
  if (auto* reply = std::get_if<mcp::Reply>(&outcome)) {
    server.out.write(std::move(reply->line));
  } else if (auto* call = std::get_if<mcp::ToolCall>(&outcome)) {
    startCall(server, std::move(*call));
  } else if (auto* cancel = std::get_if<mcp::Cancel>(&outcome)) {
    server.calls.cancel(cancel->idKey);
  }
}

// One session name per server process: all tabs of one conversation stay in one tab group.
std::string defaultSession() {
  std::random_device random;
  char suffix[9];
  ::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
  return "mcp-" + std::to_string(::getpid()) + "-" + suffix;
}

}  // namespace

int cmdMcp(const std::vector<std::string>& args) {
  auto options = parseMcpOptions(args);
  if (!options) {
    ::fprintf(stderr, "%s\n%s", options.error().text.c_str(), kMcpUsage);
    return 2;
  }
  // A client that closes its end makes writes fail with EPIPE instead of ending the process.
  // Blocked here, before any thread starts, so every thread inherits it; the daemon that
  // `start` spawns gets an empty mask.
  sigset_t brokenPipe;
  sigemptyset(&brokenPipe);
  sigaddset(&brokenPipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &brokenPipe, nullptr);

  const auto cfg = config::Load(portFlag(options->rest));
  auto captures = server::capturesDir(cfg);
  Server server{{"velto-tabrelay", kVersion, defaultSession()},
                {std::move(captures), options->maxImageBytes},
                Daemon(cfg),
                {},
                {},
                {}};

  mcp::LineBuffer input(kMaxLine);
  char chunk[65536];
  while (true) {
    const auto n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    input.append(std::string_view(chunk, static_cast<std::size_t>(n)));
    while (auto line = input.next()) take(server, *line);
  }
  if (auto last = input.finish()) take(server, *last);
  server.calls.abandonAll();
  server.workers.stop();
  return 0;
}

}  // namespace cli
