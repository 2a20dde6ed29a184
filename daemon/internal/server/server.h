// The daemon's HTTP service on 127.0.0.1: agents' tool calls (/command), browser choice
// (/browsers, /select), /status and /shutdown for the command line, and /ws where browser
// extensions connect to the hub.
//
// Use from the daemon's main flow:
//
//   auto cfg = config::Load(portFlag);
//   auto srv = server::New(cfg, "0.1.2");
//   std::thread serving([&] {
//     if (auto r = srv->ListenAndServe(); !r) { /* "server error: " + r.error().text; exit 1 */ }
//   });
//   srv->shutdownSignal().wait();  // or wait for SIGINT/SIGTERM and call fire() on it
//   srv->Shutdown(std::chrono::steady_clock::now() + std::chrono::seconds(3));
//   serving.join();
//
// Threads: one thread (or, when asked, a small pool) runs one io_context; every HTTP connection
// and every WebSocket is a coroutine, on its own strand when there are several threads. Every
// request must carry a loopback Host with the server's port,
// and requests a web page could send on its own (a non-extension Origin, Sec-Fetch-Site
// cross-site or same-site) are refused with 403.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "daemon/internal/config/config.h"
#include "daemon/internal/errors/errors.h"
#include "daemon/internal/hub/hub.h"
#include "daemon/internal/server/active_requests.h"
#include "daemon/internal/server/handler_context.h"
#include "daemon/internal/server/selection.h"
#include "daemon/internal/server/shutdown_signal.h"

namespace server {

namespace asio = boost::asio;

struct Options {
  hub::Timings hub;  // the hub's time limits
  // Threads running the io_context. One keeps each tool call's steps on one thread: the call
  // hops between its HTTP connection and the extension's connection several times, and every
  // hop to another thread costs a wake-up.
  unsigned threads = 1;
  // Wait before accepting again after accept failed (e.g. no descriptor left).
  std::chrono::milliseconds acceptRetry{100};
};

class Server {
 public:
  Server(config::Config cfg, std::string version, Options options = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds cfg.Addr(). Errors read like "listen tcp 127.0.0.1:80: bind: Permission denied".
  // Port 0 binds a free port (see port()); tests use that.
  errors::Result<void> listen();

  // The bound port after listen().
  std::uint16_t port() const { return port_; }

  // Serves on the calling thread and the pool until Shutdown() returns.
  void serve();

  // listen() and serve(). Returns an error when listening fails, and success after Shutdown().
  errors::Result<void> ListenAndServe();

  // Stops accepting at once, lets requests in progress finish until `deadline`, then stops
  // everything (WebSocket connections are not waited for). Connections accepted before, or
  // still waiting in the listen queue, count as requests in progress until their first reply
  // is out; idle keep-alive connections do not. Fails with "context deadline exceeded" when
  // requests were still running at the deadline. Callable from any thread.
  errors::Result<void> Shutdown(std::chrono::steady_clock::time_point deadline);

  // Fired once by POST /shutdown; the main flow waits on it.
  ShutdownSignal& shutdownSignal() { return shutdownSignal_; }

  hub::Hub& hub() { return hub_; }

 private:
  asio::awaitable<void> acceptLoop();
  void startSession(asio::ip::tcp::socket socket);
  // On the accept strand: starts sessions for the connections still in the listen queue, then
  // closes the listener.
  void closeListener();
  // The executor of a new connection: the io_context's own with one thread, else a strand.
  asio::any_io_executor connectionExecutor();

  const config::Config cfg_;
  const std::string version_;
  const Options options_;
  const std::chrono::steady_clock::time_point started_;
  ShutdownSignal shutdownSignal_;
  Selection selection_;
  // Declared before the io_context: coroutines that the io_context destroys refer to them.
  hub::Hub hub_;
  ActiveRequests requests_;

  asio::io_context ioc_;
  asio::strand<asio::io_context::executor_type> acceptStrand_;
  asio::ip::tcp::acceptor acceptor_;
  std::uint16_t port_ = 0;
  // Stores captures, one at a time, off the threads that serve connections. Declared after the
  // io_context, so it finishes its work before the io_context goes.
  asio::thread_pool captureWorker_{1};
};

// Creates the server (with an empty hub) and loads the persisted browser selection.
std::unique_ptr<Server> New(const config::Config& cfg, const std::string& version,
                            Options options = {});

}  // namespace server
