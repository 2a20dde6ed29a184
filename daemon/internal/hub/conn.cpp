#include "daemon/internal/hub/conn.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace hub {
Conn::Conn(WebSocket ws, std::size_t maxMessage)
    : ws_(std::move(ws)), maxMessage_(maxMessage), watchdog_(ws_.get_executor()) {
  // The limit is enforced by read(): Beast's own check resets a peer that is still sending
  // instead of letting it read the 1009 close.
  ws_.read_message_max(0);
}

asio::awaitable<boost::system::error_code> Conn::read(std::string& message) {
  constexpr std::size_t kChunk = 1u << 20;
  message.clear();
  auto buffer = asio::dynamic_buffer(message);
  do {
    const std::size_t room = maxMessage_ + 1 - message.size();
    auto [ec, n] = co_await ws_.async_read_some(buffer, std::min(room, kChunk),
                                                asio::as_tuple(asio::use_awaitable));
    if (ec) co_return ec;
    if (message.size() > maxMessage_) {
      message.clear();
      co_await close(websocket::close_code::too_big, "");
      co_return websocket::error::message_too_big;
    }
  } while (!ws_.is_message_done());
  co_return boost::system::error_code{};
}

asio::awaitable<errors::Result<void>> Conn::send(std::string text,
                                                 std::chrono::milliseconds timeout) {
  Outgoing item{std::move(text), timeout, false, {}, {}};
  co_return co_await enqueue(std::move(item));
}

asio::awaitable<void> Conn::close(websocket::close_code code, std::string reason) {
  Outgoing item{{}, {}, true, websocket::close_reason(code, reason), {}};
  co_await enqueue(std::move(item));
}

// Queued items are not abandoned when the caller is cancelled: a half-written message would
// leave the connection unusable. They end by completion or by the connection closing.
asio::awaitable<errors::Result<void>> Conn::enqueue(Outgoing item) {
  // `item` stays in this frame while the initiation moves it into the queue. The initiation
  // holds nothing to destroy: GCC destroys temporaries of a co_await expression twice.
  co_return co_await asio::async_initiate<decltype(asio::use_awaitable),
                                          void(errors::Result<void>)>(
      [this](Done done, Outgoing* item) {
        auto self = shared_from_this();
        // Constructed, never copied or assigned: this Boost's handler recurses on both.
        Outgoing queued{std::move(item->text), item->timeout, item->isClose,
                        std::move(item->reason), std::move(done)};
        asio::dispatch(self->executor(), [self, item = std::move(queued)]() mutable {
          self->queue_.push_back(std::move(item));
          if (!self->writing_) self->writeNext();
        });
      },
      asio::use_awaitable, &item);
}

void Conn::writeNext() {
  // Busy before reporting anything: a sender resumed inline only queues behind this writer.
  writing_ = true;
  while (!queue_.empty() && queue_.front().isClose && !ws_.is_open()) {
    finishWrite({});
  }
  if (queue_.empty()) {
    writing_ = false;
    return;
  }
  auto& item = queue_.front();
  if (item.isClose) {
    ws_.async_close(item.reason, [self = shared_from_this()](boost::system::error_code) {
      self->finishWrite({});
      self->writeNext();
    });
    return;
  }
  sending_ = true;
  deadline_ = std::chrono::steady_clock::now() + item.timeout;
  armWatchdog();
  ws_.text(true);
  ws_.async_write(asio::buffer(item.text),
                  [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
                    self->sending_ = false;
                    errors::Result<void> result;
                    if (self->timedOut_) {
                      result = errors::make("websocket send timed out");
                    } else if (ec) {
                      result = errors::make("failed to write msg: " + ec.message());
                    }
                    self->timedOut_ = false;
                    self->finishWrite(std::move(result));
                    self->writeNext();
                  });
}

// Reports the front item's outcome to its sender, on the sender's executor.
void Conn::finishWrite(errors::Result<void> result) {
  Done done = std::move(queue_.front().done);
  queue_.pop_front();
  auto executor = asio::get_associated_executor(done, ws_.get_executor());
  asio::dispatch(executor, [done = std::move(done), result = std::move(result)]() mutable {
    done(std::move(result));
  });
}

void Conn::armWatchdog() {
  if (watchdogArmed_) return;
  watchdogArmed_ = true;
  watchdog_.expires_at(deadline_);
  watchdog_.async_wait([weak = weak_from_this()](boost::system::error_code ec) {
    auto self = weak.lock();
    if (!self) return;
    self->watchdogArmed_ = false;
    if (ec || !self->sending_) return;
    if (std::chrono::steady_clock::now() < self->deadline_) {
      self->armWatchdog();
      return;
    }
    self->timedOut_ = true;
    boost::system::error_code ignored;
    boost::beast::get_lowest_layer(self->ws_).socket().close(ignored);
  });
}

}  // namespace hub
