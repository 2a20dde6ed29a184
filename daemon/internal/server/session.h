// One HTTP connection of the server: its requests in turn, each checked, routed and answered;
// an upgrade on /ws turns the connection over to the hub for the rest of its life.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/message.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "daemon/internal/server/handler_context.h"
#include "daemon/internal/server/reply.h"

namespace server {

namespace asio = boost::asio;

class Session : public std::enable_shared_from_this<Session> {
 public:
  using Request = http::request<http::string_body>;

  Session(HandlerContext context, asio::ip::tcp::socket socket);

  // Serves the connection on its own executor until it ends.
  static void start(std::shared_ptr<Session> self);

 private:
  static asio::awaitable<void> run(std::shared_ptr<Session> self);
  asio::awaitable<void> serve();
  // The reply to a request, or nothing when the client went away while it was handled.
  asio::awaitable<std::optional<Response>> route(const Request& req, std::string_view path);
  // A tool call; nothing when the client went away before it finished.
  asio::awaitable<std::optional<Response>> handleCommand(const Request& req);
  Response handleStatus();
  Response handleBrowsers();
  Response handleSelect(const Request& req);
  Response handleShutdown();
  asio::awaitable<void> handleWS(Request req);
  // The reply to a request that could not be read (`ec` from the parser): 400, or 413 and 431
  // for a body or head over its limit; nothing when the connection simply ended or failed.
  static std::optional<Response> unreadableRequest(boost::system::error_code ec);
  // Writes `res`, then closes the connection without resetting it under the client.
  asio::awaitable<void> refuse(Response res);
  // While a tool call runs: watches for the client closing its end of the connection (or the
  // connection failing), which cancels what the session awaits through `departed_`.
  void watchDeparture();
  // Ends the watch; true when the client went away.
  bool stopWatching();

  const HandlerContext ctx_;
  asio::ip::tcp::socket socket_;
  // Set while the connection counts as busy for the graceful stop: from its accept until its
  // first reply is out, then for each later request from its arrival until its reply is out.
  std::optional<ActiveRequests::Scope> active_;
  boost::beast::flat_buffer buffer_;
  asio::cancellation_signal departed_;  // bound to the session's coroutine
  std::uint64_t watch_ = 0;             // the current watch; a report from an older one is stale
  bool watching_ = false;
  bool gone_ = false;
  bool fireShutdown_ = false;  // set by /shutdown: fire the signal once the reply is out
};

}  // namespace server
