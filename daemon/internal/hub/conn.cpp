#include "daemon/internal/hub/conn.h"

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <utility>

#include "common/posix/large_buffer.h"

namespace hub {

Conn::Conn(WebSocket ws, std::size_t maxMessage, std::chrono::milliseconds sendTimeout,
           std::chrono::milliseconds closeGrace)
    : ws_(std::move(ws)),
      maxMessage_(maxMessage),
      sendTimeout_(sendTimeout),
      closeGrace_(closeGrace),
      closeGraceTimer_(ws_.get_executor()),
      headerCheck_(ws_.get_executor()),
      watchdog_(ws_.get_executor()) {
  // The limit is enforced by read(): Beast's own check resets a peer that is still sending
  // instead of letting it read the 1009 close.
  ws_.read_message_max(0);
  ws_.text(true);
  ws_.control_callback([this](websocket::frame_type kind, boost::beast::string_view) {
    if (kind == websocket::frame_type::close) closeFrameArrived();
  });
}

// The read answers a close frame and then waits for the peer to close the TCP connection, which
// a broken or hostile peer may never do.
void Conn::closeFrameArrived() {
  if (closing_) std::exchange(closing_, nullptr)();
  closeGraceTimer_.expires_after(closeGrace_);
  closeGraceTimer_.async_wait([weak = weak_from_this()](boost::system::error_code ec) {
    auto self = weak.lock();
    if (!self || ec) return;
    boost::system::error_code ignored;
    self->ws_.next_layer().close(ignored);
  });
}

// Whether the frame being read states a length that takes the message past the limit. Checked
// after each read, so a frame is refused as soon as its header has been read instead of once
// the limit's worth of its bytes has arrived; a peer that stalls after such a header is not held.
bool Conn::announcedBeyond(std::size_t filled) const {
  if (ws_.is_message_done()) return false;
  // What remains of the current frame (Beast's hint with the smallest first guess). Between the
  // frames of a message the hint is that guess, 1, which says nothing of the next frame.
  const std::size_t remaining = ws_.read_size_hint(1);
  return remaining > 1 && remaining > maxMessage_ - std::min(filled, maxMessage_);
}

// Waits, during the first read of a message, for its socket to become readable. Weakly bound:
// an idle connection's wait must not keep it alive.
void Conn::watchFirstHeader() {
  if (waitingForData_) return;  // the wait of an earlier message is still armed
  waitingForData_ = true;
  ws_.next_layer().async_wait(asio::ip::tcp::socket::wait_read,
                              [weak = weak_from_this()](boost::system::error_code ec) {
                                auto self = weak.lock();
                                if (!self) return;
                                self->waitingForData_ = false;
                                if (ec || !self->firstReadPending_) return;
                                // The read that takes these bytes completes on the executor too, in
                                // no set order with this wait: the header is looked at a moment
                                // later, once the read has parsed it.
                                constexpr std::chrono::milliseconds kParseDelay{20};
                                self->headerCheck_.expires_after(kParseDelay);
                                self->headerCheck_.async_wait([weak](boost::system::error_code ec) {
                                  auto self = weak.lock();
                                  if (self && !ec && self->firstReadPending_)
                                    self->checkFirstHeader();
                                });
                              });
}

// Within the first read of a message Beast's stated length is well defined while the read is
// pending: before a data frame's header it says nothing (the message is done), after it what
// remains of that frame. Between the later frames of a message a partly read control frame
// leaves it undefined, so those reads are not watched.
void Conn::checkFirstHeader() {
  if (ws_.is_message_done()) {
    watchFirstHeader();  // only a control frame or part of a header came
    return;
  }
  if (!announcedBeyond(0)) return;
  refused_ = true;
  close(websocket::close_code::too_big, "");
  // The read ends when the peer sends more (the close then reads on, as for any refused
  // message) or closes its end; a peer that keeps stalling is cut off.
  headerCheck_.expires_after(closeGrace_);
  headerCheck_.async_wait([weak = weak_from_this()](boost::system::error_code ec) {
    auto self = weak.lock();
    if (!self || ec || !self->firstReadPending_) return;
    boost::system::error_code ignored;
    self->ws_.next_layer().close(ignored);
  });
}

asio::awaitable<boost::system::error_code> Conn::read(std::string& message) {
  // Each step reads at most this much, so that other connections are served between steps.
  constexpr std::size_t kStep = 1u << 20;
  // Room beyond a frame's length, so that a reader can turn a large message into a slightly
  // longer text in place (a capture's reply adds its path and size to the result).
  constexpr std::size_t kSpare = 4096;
  message.clear();
  std::size_t filled = 0;
  do {
    // Before a message's first frame header its length is unknown, and the hint is a small
    // first read. After it, the hint is what remains of the frame: reserved at once, a large
    // message lands in one buffer that never grows by copying. The buffer is zeroed (and its
    // pages touched) only step by step as the bytes arrive, never beyond the message.
    const std::size_t want = std::min(ws_.read_size_hint(), maxMessage_ + 1 - filled);
    if (filled + want + kSpare > message.capacity()) {
      // At least doubled, so that a message of many small frames grows in few steps.
      auto larger = posix::largeBuffer(std::max(filled + want + kSpare, 2 * message.capacity()));
      larger.append(message, 0, filled);
      message = std::move(larger);
    }
    const std::size_t step = std::min(want, kStep);
    if (message.size() < filled + step) message.resize(filled + step);
    firstReadPending_ = ws_.is_message_done();
    if (firstReadPending_) watchFirstHeader();
    auto [ec, n] = co_await ws_.async_read_some(asio::buffer(message.data() + filled, step),
                                                asio::as_tuple(asio::use_awaitable));
    firstReadPending_ = false;
    if (refused_) {
      message.clear();
      co_return websocket::error::message_too_big;
    }
    if (ec) co_return ec;
    filled += n;
    if (filled > maxMessage_ || announcedBeyond(filled)) {
      message.clear();
      close(websocket::close_code::too_big, "");
      co_return websocket::error::message_too_big;
    }
  } while (!ws_.is_message_done());
  message.resize(filled);
  co_return boost::system::error_code{};
}

void Conn::send(std::string text, std::string tag) {
  enqueue({std::move(text), std::move(tag), std::nullopt});
}

void Conn::close(websocket::close_code code, std::string reason) {
  enqueue({{}, {}, websocket::close_reason(code, reason)});
}

// The queue holds plain data only, never a waiting flow's handler: what is still queued when
// the server stops is freed with the connection.
void Conn::enqueue(Outgoing item) {
  {
    std::lock_guard lock(queueMu_);
    queue_.push_back(std::move(item));
    if (writing_) return;
    writing_ = true;
  }
  asio::dispatch(executor(), [self = shared_from_this()] { self->writeNext(); });
}

void Conn::writeNext() {
  for (;;) {
    {
      std::lock_guard lock(queueMu_);
      if (queue_.empty()) {
        writing_ = false;
        return;
      }
      current_ = std::move(queue_.front());
      queue_.pop_front();
    }
    if (!current_.closeReason) break;
    if (closeSent_ || !ws_.is_open()) continue;
    closeSent_ = true;
    ws_.async_close(*current_.closeReason,
                    [self = shared_from_this()](boost::system::error_code) { self->writeNext(); });
    return;
  }
  inMessage_ = true;
  deadline_ = std::chrono::steady_clock::now() + sendTimeout_;
  armWatchdog();
  ws_.async_write(asio::buffer(current_.text),
                  [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
                    self->finishMessage(ec);
                    self->writeNext();
                  });
}

void Conn::finishMessage(boost::system::error_code ec) {
  inMessage_ = false;
  const Outgoing done = std::exchange(current_, {});  // frees the text now, not at the next send
  // A time-out was reported when it happened.
  if (std::exchange(timedOut_, false) || !ec) return;
  fail(done.tag, "failed to write msg: " + ec.message());
}

void Conn::fail(const std::string& tag, std::string error) {
  broken_ = true;
  if (!tag.empty() && reportFailure_) reportFailure_(tag, std::move(error));
}

void Conn::armWatchdog() {
  if (watchdogArmed_) return;
  watchdogArmed_ = true;
  watchdog_.expires_at(deadline_);
  watchdog_.async_wait([weak = weak_from_this()](boost::system::error_code ec) {
    auto self = weak.lock();
    if (!self) return;
    self->watchdogArmed_ = false;
    if (ec || !self->inMessage_) return;
    if (std::chrono::steady_clock::now() < self->deadline_) {
      self->armWatchdog();
      return;
    }
    // Reported before the socket closes, so that the call learns why its send failed before
    // the read loop ends and fails the connection's calls as disconnected.
    self->timedOut_ = true;
    self->fail(self->current_.tag, "websocket send timed out");
    boost::system::error_code ignored;
    self->ws_.next_layer().close(ignored);
  });
}

}  // namespace hub
