// One accepted extension WebSocket with the rules for using it from many flows: every
// operation runs on the connection's strand, sends are queued per connection and written by one
// writer in turn (a stalled browser delays only its own messages) and each send is bounded in
// time.
#pragma once

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <chrono>
#include <deque>
#include <memory>
#include <string>

#include "daemon/internal/errors/errors.h"

namespace hub {

namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;

// The server's WebSocket type; its executor must be a strand.
using WebSocket = websocket::stream<boost::beast::tcp_stream>;

// Owned through shared_ptr: the writer keeps the connection alive while it writes.
class Conn : public std::enable_shared_from_this<Conn> {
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
  using Done = asio::any_completion_handler<void(errors::Result<void>)>;
  // A message to send, or (when `isClose`) the close handshake.
  struct Outgoing {
    std::string text;
    std::chrono::milliseconds timeout{};
    bool isClose = false;
    websocket::close_reason reason;
    Done done;
  };

  asio::awaitable<errors::Result<void>> enqueue(Outgoing item);
  // The writer: on the strand, one outgoing item at a time until the queue is empty.
  void writeNext();
  void finishWrite(errors::Result<void> result);
  void armWatchdog();

  WebSocket ws_;
  const std::size_t maxMessage_;
  std::deque<Outgoing> queue_;
  bool writing_ = false;  // the writer is busy with queue_.front()
  bool sending_ = false;  // ...and it is a message, bounded by `deadline_`
  bool timedOut_ = false;
  // One watchdog for all sends: armed for the deadline of the message being written, and when
  // it fires early (a later message moved the deadline) armed again.
  asio::steady_timer watchdog_;
  bool watchdogArmed_ = false;
  std::chrono::steady_clock::time_point deadline_;
  asio::cancellation_signal stop_;
};

}  // namespace hub
