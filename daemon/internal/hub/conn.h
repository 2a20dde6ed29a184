// One accepted extension WebSocket with the rules for using it from many flows: reads and
// writes run on the connection's executor, outgoing messages are queued per connection and
// written by one writer in turn (a stalled browser delays only its own messages), and each
// write is bounded in time.
#pragma once

#include <atomic>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace hub {

namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;

// The server's WebSocket type; its executor must run one handler at a time (a strand, or an
// io_context run by one thread).
using WebSocket = websocket::stream<asio::ip::tcp::socket>;

// Owned through shared_ptr: the writer keeps the connection alive while it has work.
class Conn : public std::enable_shared_from_this<Conn> {
 public:
  using executor_type = WebSocket::executor_type;
  // Told about a failed send of a message queued with a non-empty tag, on executor().
  using SendFailure = std::function<void(const std::string& tag, std::string error)>;

  // Takes over an accepted (handshake done) WebSocket whose messages may hold at most
  // `maxMessage` bytes and whose sends may take at most `sendTimeout` each.
  Conn(WebSocket ws, std::size_t maxMessage, std::chrono::milliseconds sendTimeout,
       std::chrono::milliseconds closeGrace);
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;

  executor_type executor() { return ws_.get_executor(); }

  // Set once, before the connection is handed to other flows.
  void onSendFailure(SendFailure report) { reportFailure_ = std::move(report); }

  // Told, on executor() during read(), when the peer's close frame arrives. The read then waits
  // for the peer to close its end; a peer that keeps it open is cut off after `closeGrace`.
  void onCloseFrame(std::function<void()> closing) { closing_ = std::move(closing); }

  // Reads the next whole message into `message`; for the one read loop, on executor(). A
  // message longer than the limit, or a frame whose header states a length beyond it, closes the
  // connection with status 1009 and fails with websocket::error::message_too_big.
  asio::awaitable<boost::system::error_code> read(std::string& message);

  // Queues one text message behind those queued before it; callable from any thread. A send
  // that fails is reported with `tag` (see onSendFailure), as "failed to write msg: …" or, when
  // it took longer than the send limit, "websocket send timed out"; the connection is then
  // closed, since a half-written message leaves it unusable.
  void send(std::string text, std::string tag = {});

  // Queues the close handshake with a status and reason behind the queued messages; only the
  // first close is sent and its errors are ignored. Callable from any thread.
  void close(websocket::close_code code, std::string reason);

  // True once a send has failed; later sends fail too.
  bool broken() const { return broken_; }

  // Fired once when the read loop ends, to stop the flows that live alongside it.
  asio::cancellation_signal& stopSignal() { return stop_; }

 private:
  bool announcedBeyond(std::size_t filled) const;
  void watchFirstHeader();
  void checkFirstHeader();

  // A message to send, or (when `closeReason` is set) the close handshake.
  struct Outgoing {
    std::string text;
    std::string tag;
    std::optional<websocket::close_reason> closeReason;
  };

  void enqueue(Outgoing item);
  // The writer, on executor(): takes queued items one at a time until the queue is empty.
  void writeNext();
  void finishMessage(boost::system::error_code ec);
  void fail(const std::string& tag, std::string error);
  void armWatchdog();
  void closeFrameArrived();

  WebSocket ws_;
  const std::size_t maxMessage_;
  const std::chrono::milliseconds sendTimeout_;
  SendFailure reportFailure_;
  const std::chrono::milliseconds closeGrace_;
  std::function<void()> closing_;
  asio::steady_timer closeGraceTimer_;

  // The read loop's state, touched only on executor(). Beast's read does not return after a
  // frame header alone: while the first read of a message is pending, data arriving starts a
  // check of the header it brought, so that a frame stating more than the limit is refused
  // although its peer stalls. An idle connection only waits for its socket to become readable.
  bool firstReadPending_ = false;
  bool waitingForData_ = false;
  bool refused_ = false;  // refused by that check, which closed with 1009
  asio::steady_timer headerCheck_;

  std::mutex queueMu_;  // guards queue_ and writing_
  std::deque<Outgoing> queue_;
  bool writing_ = false;  // the writer owns the items taken from queue_ until it empties it

  // The writer's own state, touched only on executor().
  Outgoing current_;
  bool closeSent_ = false;
  bool inMessage_ = false;  // a message write is in progress, bounded by `deadline_`
  bool timedOut_ = false;
  std::chrono::steady_clock::time_point deadline_;
  // One watchdog for all sends: armed for the deadline of the message being written and, when
  // it fires while a later message is being written, armed again for that one's deadline.
  asio::steady_timer watchdog_;
  bool watchdogArmed_ = false;

  std::atomic<bool> broken_{false};
  asio::cancellation_signal stop_;
};

}  // namespace hub
