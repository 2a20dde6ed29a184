#include "daemon/internal/server/session.h"

#include <sys/socket.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <cerrno>

#include "daemon/internal/server/request_guard.h"

namespace server {
namespace beast = boost::beast;
namespace websocket = beast::websocket;

namespace {

constexpr std::size_t kMaxHeader = 1u << 20;
constexpr auto kLingerOnRefusal = std::chrono::seconds(1);
constexpr auto kWebSocketHandshake = std::chrono::seconds(10);

std::string_view pathOf(std::string_view target) {
  return target.substr(0, target.find('?'));
}

}  // namespace

Session::Session(HandlerContext context, asio::ip::tcp::socket socket)
    : ctx_(context), socket_(std::move(socket)), active_(std::in_place, ctx_.requests) {}

void Session::start(std::shared_ptr<Session> self) {
  auto executor = self->socket_.get_executor();
  auto slot = self->departed_.slot();
  // The completion handler holds the session, so the signal outlives the coroutine bound to it.
  asio::co_spawn(executor, run(self),
                 asio::bind_cancellation_slot(slot, [self](std::exception_ptr) {}));
}

asio::awaitable<void> Session::run(std::shared_ptr<Session> self) {
  co_await self->serve();
}

asio::awaitable<void> Session::serve() {
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.body_limit(kMaxMessage);
    parser.header_limit(kMaxHeader);
    auto [ec, n] =
        co_await http::async_read(socket_, buffer_, parser, asio::as_tuple(asio::use_awaitable));
    if (ec) {
      if (auto reply = unreadableRequest(ec)) co_await refuse(std::move(*reply));
      break;
    }
    // A request on a connection that was idle counts from here. A new connection counted from
    // its accept, so that a stop that begins meanwhile still waits for its first request.
    if (!active_) active_.emplace(ctx_.requests);

    Request req = parser.release();
    const auto path = std::string(pathOf(req.target()));
    auto refused = refusal(req, ctx_.port);
    if (!refused && path == "/ws") {
      active_.reset();  // not a request in progress: the WebSocket lives on its own
      co_await handleWS(std::move(req));
      co_return;
    }
    if (refused && refused->status == http::status::bad_request) {
      // Headers this ambiguous leave nothing on the connection worth trusting.
      co_await refuse(errorJSON(refused->status, refused->reason));
      break;
    }
    std::optional<Response> res;
    if (refused) {
      res = errorJSON(refused->status, refused->reason);
    } else {
      res = co_await route(req, path);
    }
    if (!res) break;  // the client went away; its reply goes nowhere
    // Once the server is stopping, each connection ends after the reply it is writing.
    res->keep_alive(req.keep_alive() && !ctx_.requests.closing());
    if (req.method() == http::verb::head) {
      res->content_length(res->body().size());
      res->body().clear();
    } else {
      res->prepare_payload();
    }
    auto [writeError, written] =
        co_await http::async_write(socket_, *res, asio::as_tuple(asio::use_awaitable));
    if (fireShutdown_) ctx_.shutdownSignal.fire();
    active_.reset();  // idle until the next request arrives
    if (writeError || !res->keep_alive()) break;
  }
  boost::system::error_code ignored;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
}

std::optional<Response> Session::unreadableRequest(boost::system::error_code ec) {
  // A connection that ends or fails between requests gets no reply.
  if (ec.category() != http::make_error_code(http::error::end_of_stream).category() ||
      ec == http::error::end_of_stream) {
    return std::nullopt;
  }
  if (ec == http::error::body_limit) {
    return errorJSON(http::status::payload_too_large, "request body too large");
  }
  if (ec == http::error::header_limit) {
    return errorJSON(http::status::request_header_fields_too_large, "request header too large");
  }
  return errorJSON(http::status::bad_request, "malformed request: " + ec.message());
}

asio::awaitable<void> Session::refuse(Response res) {
  res.keep_alive(false);
  res.prepare_payload();
  co_await http::async_write(socket_, res, asio::as_tuple(asio::use_awaitable));
  // Read what the client is still sending for a moment, so that closing does not reset the
  // connection before it has read the reply.
  boost::system::error_code ignored;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
  asio::steady_timer linger(socket_.get_executor(), kLingerOnRefusal);
  linger.async_wait([self = shared_from_this()](boost::system::error_code ec) {
    boost::system::error_code ignored;
    if (!ec) self->socket_.close(ignored);  // ends the read below
  });
  std::array<char, 65536> sink;
  for (;;) {
    auto [ec, n] =
        co_await socket_.async_read_some(asio::buffer(sink), asio::as_tuple(asio::use_awaitable));
    if (ec) break;
  }
  linger.cancel();
}

asio::awaitable<void> Session::handleWS(Request req) {
  hub::WebSocket ws(std::move(socket_));
  ws.set_option(websocket::stream_base::timeout{
      .handshake_timeout = kWebSocketHandshake,
      .idle_timeout = websocket::stream_base::none(),
      .keep_alive_pings = false,
  });
  // Beast answers a request that is not a valid handshake with its own error reply.
  auto [ec] = co_await ws.async_accept(req, asio::as_tuple(asio::use_awaitable));
  if (ec) co_return;
  co_await ctx_.hub.Serve(std::move(ws), kMaxMessage);
}

void Session::watchDeparture() {
  watching_ = true;
  socket_.async_wait(asio::ip::tcp::socket::wait_read, [self = shared_from_this(), watch = watch_](
                                                           boost::system::error_code ec) {
    if (!self->watching_ || watch != self->watch_) return;
    if (!ec) {
      char byte;
      const auto n = ::recv(self->socket_.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
      // The client sent more (a pipelined request): it is still there, and stays so as far
      // as this request is concerned.
      if (n > 0) return;
      // A readiness report can be stale (the request's own bytes were read meanwhile):
      // only the end of the stream or a real error means the client is gone.
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        self->watchDeparture();
        return;
      }
    }
    self->gone_ = true;
    self->departed_.emit(asio::cancellation_type::terminal);
  });
}

bool Session::stopWatching() {
  watching_ = false;
  ++watch_;
  boost::system::error_code ignored;
  socket_.cancel(ignored);
  return gone_;
}

}  // namespace server
