// Test fixtures for the daemon: a server running in this process on a free loopback port
// with a temporary install folder, and simple blocking HTTP and WebSocket clients.
#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/json/value.hpp>
#include <chrono>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "common/testing/temp_dir.h"
#include "daemon/internal/server/server.h"

namespace daemon_test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using namespace std::chrono_literals;

// Short time limits so that waits and time-outs take a fraction of a second.
hub::Timings fastTimings();

// A server on 127.0.0.1 and a free port, serving on its own threads (as many as the daemon
// uses unless `threads` says otherwise).
class RunningServer {
 public:
  explicit RunningServer(hub::Timings timings = fastTimings(), std::string installDir = {},
                         unsigned threads = server::Options{}.threads);
  ~RunningServer();

  server::Server& server() { return *server_; }
  hub::Hub& hub() { return server_->hub(); }
  std::uint16_t port() const { return port_; }
  const std::string& installDir() const { return installDir_; }

  // Runs a hub call on a separate io_context; the future gives the data or "error: <text>".
  std::future<std::string> call(std::string name, boost::json::object args = {},
                                std::string session = {}, std::string deviceID = {});

  // Waits until the hub has `n` registered extensions (up to 5 s); false on time-out.
  bool waitForCount(std::size_t n);

 private:
  std::optional<testing_support::TempDir> ownDir_;
  std::string installDir_;
  std::unique_ptr<server::Server> server_;
  std::uint16_t port_ = 0;
  std::thread serving_;
  asio::io_context callIoc_;
  asio::executor_work_guard<asio::io_context::executor_type> callWork_;
  std::thread callThreads_[2];  // calls run on two threads, as requests do
};

struct HttpReply {
  unsigned status = 0;
  std::map<std::string, std::string> headers;
  std::string body;
};

// One request on a new connection. `headers` are added to Host ("127.0.0.1:<port>" unless
// given) and Content-Length; a `timeout` without reply throws.
HttpReply httpRequest(std::uint16_t port, http::verb method, const std::string& target,
                      const std::string& body = {},
                      const std::map<std::string, std::string>& headers = {},
                      std::chrono::milliseconds timeout = 10s);

// A WebSocket client playing the browser extension.
class FakeExtension {
 public:
  // Connects to /ws; throws when the handshake fails.
  explicit FakeExtension(std::uint16_t port,
                         const std::map<std::string, std::string>& headers = {});

  void send(const std::string& text);
  // One frame of a text message sent in pieces; `last` ends the message.
  void sendFragment(const std::string& text, bool last);
  void hello(const std::string& deviceID, const std::string& name = "Test",
             const std::string& extensionID = "ext", const std::string& version = "1.0");
  // The next text message, or nothing on a read error or after `timeout`.
  std::optional<std::string> read(std::chrono::milliseconds timeout = 5s);
  // The next message whose type is not "ping".
  std::optional<boost::json::object> readNonPing(std::chrono::milliseconds timeout = 5s);
  // Reads until the connection closes; gives the close code and reason the server sent.
  std::optional<websocket::close_reason> awaitClose(std::chrono::milliseconds timeout = 5s);
  void close();
  // Sends a close frame (status 1000) and nothing more: the TCP connection stays open.
  void sendCloseFrameOnly();
  // Whether the server closes the TCP connection within `timeout`.
  bool awaitSocketClosed(std::chrono::milliseconds timeout);

 private:
  // Reads one message into buffer_ until `deadline`: its error code (success included), or
  // nothing when the deadline passed first (the read is then cancelled).
  std::optional<boost::system::error_code> readUntil(
      std::chrono::steady_clock::time_point deadline);

  asio::io_context ioc_;
  websocket::stream<asio::ip::tcp::socket> ws_;
  beast::flat_buffer buffer_;
};

}  // namespace daemon_test
