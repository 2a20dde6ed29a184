// One HTTP connection of the server: its requests in turn, each checked, routed and answered;
// an upgrade on /ws turns the connection over to the hub for the rest of its life.
#pragma once

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <memory>
#include <optional>

#include "daemon/internal/server/reply.h"
#include "daemon/internal/server/server.h"

namespace server {

class Server::Session {
 public:
  using Request = http::request<http::string_body>;

  Session(Server& server, boost::beast::tcp_stream stream);
  asio::any_io_executor executor() { return stream_.get_executor(); }

  static asio::awaitable<void> run(std::shared_ptr<Session> self);

 private:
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
  asio::awaitable<void> refuseOversized();
  // Completes when the client closes its end of the connection (or it fails).
  asio::awaitable<void> clientGone();

  Server& server_;
  boost::beast::tcp_stream stream_;
  boost::beast::flat_buffer buffer_;
  bool fireShutdown_ = false;  // set by /shutdown: fire the signal once the reply is out
};

}  // namespace server
