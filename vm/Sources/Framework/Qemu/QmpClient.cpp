/*
 * Exchanges newline-terminated JSON with a QEMU process from two sides. The caller of execute
 * sends a command and sleeps on a condition variable; a detached reader thread cuts the incoming
 * stream into lines, hands events to the handler and leaves a reply where the sleeping caller
 * picks it up. Both sides work on one Shared object, which lives until the client and the thread
 * have both let go of it. The end of the stream wakes a waiting caller first; then the process is
 * reaped and its exit reported.
 */
#include "vm/Sources/Framework/Qemu/QmpClient.h"

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "vm/Sources/Framework/Error.h"

namespace vz::qemu {

struct QmpClient::Shared {
  int fd;
  pid_t pid;
  std::string errorLog;
  EventHandler onEvent;
  ExitHandler onExit;

  std::mutex commandMutex;  // one command in flight
  std::mutex mutex;         // guards reply and closed
  std::condition_variable changed;
  std::optional<boost::json::object> reply;
  bool closed = false;

  // Runs when the last owner lets go, so the descriptor number cannot be reused while the reader
  // may still be using it.
  ~Shared() { ::close(fd); }
  void run();
  void dispatch(const std::string& line);
};

namespace {

Error qemuError(const std::string& description) {
  return Error(kErrorDomain, kErrorInternal, description);
}

}  // namespace

QmpClient::QmpClient(int fd, pid_t pid, std::string errorLog, EventHandler onEvent,
                     ExitHandler onExit)
    : shared_(std::make_shared<Shared>()) {
  shared_->fd = fd;
  shared_->pid = pid;
  shared_->errorLog = std::move(errorLog);
  shared_->onEvent = std::move(onEvent);
  shared_->onExit = std::move(onExit);
  // The fields above are set before the thread starts, so it reads them without a lock.
  std::thread([shared = shared_] { shared->run(); }).detach();
}

QmpClient::~QmpClient() {
  // Shutting down wakes the reader; the descriptor is closed when the reader is done with it.
  ::shutdown(shared_->fd, SHUT_RDWR);
}

void QmpClient::Shared::run() {
  std::string buffer;
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    buffer.append(chunk, static_cast<size_t>(n));
    // One read may bring several lines or part of one: after {"a":1}, a newline and {"b", the
    // first object is dispatched and {"b" waits in the buffer for the rest.
    for (size_t end; (end = buffer.find('\n')) != std::string::npos;) {
      dispatch(buffer.substr(0, end));
      buffer.erase(0, end + 1);
    }
  }
  {
    std::lock_guard lock(mutex);
    closed = true;
  }
  changed.notify_all();
  // QEMU closes its end when it exits, so the wait is short; a QEMU killed by the owner's
  // release ends here as well.
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  onExit(status, tailOfLog(errorLog));
}

void QmpClient::Shared::dispatch(const std::string& line) {
  boost::system::error_code ec;
  boost::json::value message = boost::json::parse(line, ec);
  if (ec || !message.is_object()) return;
  auto& object = message.get_object();
  if (const auto* event = object.if_contains("event"); event && event->is_string()) {
    const auto* data = object.if_contains("data");
    // The handler runs on the reader thread. Calling execute from it would block the one thread
    // that can deliver the reply, until the timeout.
    onEvent(std::string(event->get_string()),
            data && data->is_object() ? data->get_object() : boost::json::object());
    return;
  }
  // QEMU's greeting has neither key and is dropped here.
  if (object.contains("return") || object.contains("error")) {
    {
      std::lock_guard lock(mutex);
      reply = std::move(object);
    }
    changed.notify_all();
  }
}

boost::json::value QmpClient::execute(const std::string& command, boost::json::object arguments,
                                      std::chrono::seconds timeout) {
  Shared& s = *shared_;
  std::lock_guard inFlight(s.commandMutex);
  boost::json::object request{{"execute", command}};
  if (!arguments.empty()) request["arguments"] = std::move(arguments);
  std::string text = boost::json::serialize(request) + "\n";
  {
    std::lock_guard lock(s.mutex);
    if (s.closed) throw qemuError("QEMU has exited.");
    // A reply that came in after an earlier command timed out would otherwise be taken for the
    // answer to this one.
    s.reply.reset();
  }
  for (std::string_view rest = text; !rest.empty();) {
    // A send may accept only part of the text, hence the loop. MSG_NOSIGNAL turns a closed peer
    // into an error instead of a SIGPIPE that could end the process.
    const ssize_t n = ::send(s.fd, rest.data(), rest.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw qemuError("QEMU has exited.");
    rest.remove_prefix(static_cast<size_t>(n));
  }
  std::unique_lock lock(s.mutex);
  if (!s.changed.wait_for(lock, timeout, [&] { return s.reply || s.closed; })) {
    throw qemuError("QEMU did not answer \"" + command + "\" in time.");
  }
  // A reply that arrived just before the stream ended is still used.
  if (!s.reply) throw qemuError("QEMU has exited.");
  boost::json::object reply = std::move(*s.reply);
  s.reply.reset();
  if (const auto* error = reply.if_contains("error")) {
    const auto* description =
        error->is_object() ? error->get_object().if_contains("desc") : nullptr;
    throw qemuError(description && description->is_string() ? std::string(description->get_string())
                                                            : "QEMU refused \"" + command + "\".");
  }
  return reply["return"];
}

std::string QmpClient::tailOfLog(const std::string& path) {
  constexpr size_t kKeep = 2000;
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.size() > kKeep) text.erase(0, text.size() - kKeep);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace vz::qemu
