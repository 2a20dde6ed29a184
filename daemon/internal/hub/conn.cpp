#include "daemon/internal/hub/conn.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/as_tuple.hpp>

#include <memory>

namespace hub {
namespace {

// Operations on the stream must not be cancelled half-way; they end by completion or by the
// connection closing.
constexpr auto kNoCancellation = [](asio::cancellation_type) {
  return asio::cancellation_type::none;
};

}  // namespace

Conn::Conn(WebSocket ws, std::size_t maxMessage)
    : ws_(std::move(ws)), maxMessage_(maxMessage), writeLock_(ws_.get_executor(), 1) {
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

asio::awaitable<void> Conn::lock() {
  co_await writeLock_.async_send(boost::system::error_code{}, asio::use_awaitable);
}

void Conn::unlock() {
  writeLock_.try_receive([](boost::system::error_code) {});
}

asio::awaitable<errors::Result<void>> Conn::send(std::string text,
                                                 std::chrono::milliseconds timeout) {
  co_return co_await asio::co_spawn(executor(), sendOnStrand(std::move(text), timeout),
                                    asio::use_awaitable);
}

asio::awaitable<errors::Result<void>> Conn::sendOnStrand(std::string text,
                                                         std::chrono::milliseconds timeout) {
  co_await asio::this_coro::reset_cancellation_state(kNoCancellation);
  co_await lock();
  // The watchdog and the write both run on the strand, so `done` needs no lock.
  auto done = std::make_shared<bool>(false);
  auto timedOut = std::make_shared<bool>(false);
  asio::steady_timer watchdog(executor(), timeout);
  watchdog.async_wait([this, done, timedOut](boost::system::error_code ec) {
    if (ec || *done) return;
    *timedOut = true;
    boost::system::error_code ignored;
    boost::beast::get_lowest_layer(ws_).socket().close(ignored);
  });
  ws_.text(true);
  auto [ec, n] = co_await ws_.async_write(asio::buffer(text), asio::as_tuple(asio::use_awaitable));
  *done = true;
  watchdog.cancel();
  unlock();
  if (*timedOut) co_return errors::make("websocket send timed out");
  if (ec) co_return errors::make("failed to write msg: " + ec.message());
  co_return errors::Result<void>{};
}

asio::awaitable<void> Conn::close(websocket::close_code code, std::string reason) {
  co_await asio::co_spawn(executor(), closeOnStrand(code, std::move(reason)),
                          asio::use_awaitable);
}

asio::awaitable<void> Conn::closeOnStrand(websocket::close_code code, std::string reason) {
  co_await asio::this_coro::reset_cancellation_state(kNoCancellation);
  co_await lock();
  if (ws_.is_open()) {
    co_await ws_.async_close(websocket::close_reason(code, reason),
                             asio::as_tuple(asio::use_awaitable));
  }
  unlock();
}

}  // namespace hub
