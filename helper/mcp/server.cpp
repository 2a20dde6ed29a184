#include "helper/mcp/server.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>

#include "common/mcp/jsonrpc.h"
#include "common/posix/write_all.h"
#include "helper/mcp/tools.h"

namespace helper {
namespace {

// A longer input line is answered with a parse error instead of being held in memory.
constexpr std::size_t kMaxLine = 64 << 20;

constexpr std::string_view kVersion = "0.1.0";

// The output descriptor, shared by the reading thread and the thread running the calls.
class LineWriter {
 public:
  explicit LineWriter(int fd) : fd_(fd) {}

  void write(std::string line) {
    line.push_back('\n');
    std::lock_guard lock(mu_);
    // A client that has gone away is noticed as the end of input.
    (void)posix::writeAll(fd_, line);
  }

 private:
  int fd_;
  std::mutex mu_;
};

// The tool calls in arrival order: those waiting, and the one running.
class CallQueue {
 public:
  // False when a call with that id is waiting or running already.
  bool push(mcp::CallRequest call) {
    std::lock_guard lock(mu_);
    if (!ids_.insert(call.idKey).second) return false;
    waiting_.push_back(std::move(call));
    wake_.notify_one();
    return true;
  }

  // The next call; nothing after close() when none waits.
  std::optional<mcp::CallRequest> next() {
    std::unique_lock lock(mu_);
    wake_.wait(lock, [this] { return !waiting_.empty() || closed_; });
    if (waiting_.empty()) return std::nullopt;
    auto call = std::move(waiting_.front());
    waiting_.pop_front();
    running_ = call.idKey;
    runningCancelled_ = false;
    return call;
  }

  // Ends the running call before its response goes out, so that a client may use its id again
  // once it has the response. Whether it was cancelled while it ran.
  bool finish() {
    std::lock_guard lock(mu_);
    if (running_) ids_.erase(*std::exchange(running_, std::nullopt));
    return runningCancelled_;
  }

  void cancel(const std::string& idKey) {
    std::lock_guard lock(mu_);
    if (running_ == idKey) {
      runningCancelled_ = true;
      return;
    }
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
      if (it->idKey != idKey) continue;
      ids_.erase(idKey);
      waiting_.erase(it);
      return;
    }
  }

  // End of input: next() ends once the calls that arrived before it have run.
  void close() {
    std::lock_guard lock(mu_);
    closed_ = true;
    wake_.notify_one();
  }

 private:
  std::mutex mu_;
  std::condition_variable wake_;
  std::deque<mcp::CallRequest> waiting_;
  std::set<std::string> ids_;  // of the waiting calls and the running one
  std::optional<std::string> running_;
  bool runningCancelled_ = false;
  bool closed_ = false;
};

void take(const mcp::Line& line, CallQueue& calls, LineWriter& out) {
  static const mcp::Identity kIdentity{"velto-cu-helper", std::string(kVersion), kMcpInstructions,
                                       &mcpToolList()};
  auto message = mcp::readMessage(line, kIdentity);
  if (auto* reply = std::get_if<mcp::Reply>(&message)) {
    out.write(std::move(reply->line));
  } else if (auto* call = std::get_if<mcp::CallRequest>(&message)) {
    if (!findMcpTool(call->name)) {
      out.write(mcp::errorLine(call->id, mcp::kInvalidParams, "Unknown tool: " + call->name));
    } else if (auto id = call->id; !calls.push(std::move(*call))) {
      out.write(mcp::errorLine(id, mcp::kInvalidRequest,
                               "Invalid Request: a request with this id is in progress"));
    }
  } else if (auto* cancel = std::get_if<mcp::Cancel>(&message)) {
    calls.cancel(cancel->idKey);
  }
}

void readInput(int inFd, CallQueue& calls, LineWriter& out) {
  mcp::LineBuffer input(kMaxLine);
  char chunk[65536];
  while (true) {
    const auto n = ::read(inFd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    input.append(std::string_view(chunk, static_cast<std::size_t>(n)));
    while (auto line = input.next()) take(*line, calls, out);
  }
  if (auto last = input.finish()) take(*last, calls, out);
  calls.close();
}

}  // namespace

std::optional<std::size_t> parseMcpOptions(const std::vector<std::string>& args) {
  std::size_t maxImageBytes = kDefaultMaxImageBytes;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    const auto dashes = arg.starts_with("--") ? 2 : arg.starts_with("-") ? 1 : 0;
    arg.remove_prefix(dashes);
    std::string_view value;
    if (dashes == 0) {
      return std::nullopt;
    } else if (arg.starts_with("max-image-bytes=")) {
      value = arg.substr(arg.find('=') + 1);
    } else if (arg == "max-image-bytes" && i + 1 < args.size()) {
      value = args[++i];
    } else {
      return std::nullopt;
    }
    const auto [end, ec] =
        std::from_chars(value.data(), value.data() + value.size(), maxImageBytes);
    if (ec != std::errc() || end != value.data() + value.size() || value.empty()) {
      return std::nullopt;
    }
  }
  return maxImageBytes;
}

void runMcpServer(const Dispatch& dispatch, const ImagePolicy& images, int inFd, int outFd) {
  LineWriter out(outFd);
  CallQueue calls;
  std::thread reader([&] { readInput(inFd, calls, out); });
  while (auto call = calls.next()) {
    auto result = mcpCallResult(run(dispatch, call->name, call->arguments), images);
    // A cancelled request gets no response.
    if (!calls.finish()) out.write(mcp::resultLine(call->id, std::move(result)));
  }
  reader.join();
}

}  // namespace helper
