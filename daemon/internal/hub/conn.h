// One accepted extension WebSocket with the rules for using it from many flows: every
// operation runs on the connection's strand, sends are serialised per connection (a stalled
// browser delays only its own messages) and each send is bounded in time.
#pragma once

#include "daemon/internal/errors/errors.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/experimental/channel.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <chrono>
#include <string>

namespace hub {

namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;

// The server's WebSocket type; its executor must be a strand.
using WebSocket = websocket::stream<boost::beast::tcp_stream>;

class Conn {
 public:
  using executor_type = WebSocket::executor_type;

  // Takes over an accepted (handshake done) WebSocket whose messages may hold at most
  // `maxMessage` bytes.
  Conn(WebSocket ws, std::size_t maxMessage);
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;

  executor_type executor() { return ws_.get_executor(); }

  // Reads the next whole message into `message`; for the one read loop, on executor(). A
  // message longer than the limit closes the connection with status 1009 and fails with
  // websocket::error::message_too_big.
  asio::awaitable<boost::system::error_code> read(std::string& message);

  // Sends one text message after the sends queued before it. A send that takes longer than
  // `timeout` closes the connection (a half-written message leaves it unusable) and fails.
  // Callable from any flow; the send is not abandoned when the caller is cancelled.
  asio::awaitable<errors::Result<void>> send(std::string text, std::chrono::milliseconds timeout);

  // Closes with a status and reason, in turn with the sends; errors are ignored.
  asio::awaitable<void> close(websocket::close_code code, std::string reason);

  // Fired once when the read loop ends, to stop the flows that live alongside it.
  asio::cancellation_signal& stopSignal() { return stop_; }

 private:
  asio::awaitable<errors::Result<void>> sendOnStrand(std::string text,
                                                     std::chrono::milliseconds timeout);
  asio::awaitable<void> closeOnStrand(websocket::close_code code, std::string reason);
  asio::awaitable<void> lock();
  void unlock();

  WebSocket ws_;
  const std::size_t maxMessage_;
  // A one-slot channel used as an asynchronous mutex over writes (close included).
  asio::experimental::channel<executor_type, void(boost::system::error_code)> writeLock_;
  asio::cancellation_signal stop_;
};

}  // namespace hub
