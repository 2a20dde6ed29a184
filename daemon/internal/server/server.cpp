// The server's life: listening, the thread pool, accepting, and the graceful stop.
#include "daemon/internal/server/server.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cstdio>
#include <future>
#include <thread>
#include <utility>
#include <vector>

#include "daemon/internal/server/session.h"

namespace server {

Server::Server(config::Config cfg, std::string version, Options options)
    : cfg_(std::move(cfg)),
      version_(std::move(version)),
      options_(options),
      started_(std::chrono::steady_clock::now()),
      selection_(cfg_),
      hub_(options.hub),
      ioc_(static_cast<int>(std::max(options.threads, 1u))),
      acceptStrand_(asio::make_strand(ioc_)),
      acceptor_(acceptStrand_) {}

Server::~Server() {
  ioc_.stop();
  // Connections held by the hub must be destroyed while the io_context still exists; the
  // coroutines that the io_context destroys next still refer to the hub.
  hub_.clear();
}

std::unique_ptr<Server> New(const config::Config& cfg, const std::string& version,
                            Options options) {
  return std::make_unique<Server>(cfg, version, options);
}

errors::Result<void> Server::listen() {
  if (cfg_.Port < 0 || cfg_.Port > 65535) {
    return errors::make("listen tcp: address " + cfg_.Addr() + ": invalid port");
  }
  const asio::ip::tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"),
                                         static_cast<std::uint16_t>(cfg_.Port));
  boost::system::error_code ec;
  const char* step = "socket";
  acceptor_.open(endpoint.protocol(), ec);
  if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) {
    step = "bind";
    acceptor_.bind(endpoint, ec);
  }
  if (!ec) {
    step = "listen";
    acceptor_.listen(asio::socket_base::max_listen_connections, ec);
  }
  if (ec) {
    acceptor_.close();
    return errors::make("listen tcp " + cfg_.Addr() + ": " + step + ": " + ec.message());
  }
  port_ = acceptor_.local_endpoint().port();
  return {};
}

void Server::serve() {
  if (requests_.closing()) return;
  asio::co_spawn(acceptStrand_, acceptLoop(), asio::detached);
  std::vector<std::thread> pool;
  for (unsigned i = 1; i < options_.threads; ++i) pool.emplace_back([this] { ioc_.run(); });
  ioc_.run();
  for (auto& t : pool) t.join();
}

errors::Result<void> Server::ListenAndServe() {
  if (auto listening = listen(); !listening) return listening;
  serve();
  return {};
}

asio::awaitable<void> Server::acceptLoop() {
  asio::steady_timer retry(acceptStrand_);
  bool failing = false;  // within a run of failed accepts, logged once
  for (;;) {
    auto [ec, socket] =
        co_await acceptor_.async_accept(connectionExecutor(), asio::as_tuple(asio::use_awaitable));
    if (ec) {
      if (requests_.closing() || !acceptor_.is_open()) co_return;
      // E.g. too many open files: the connection stays queued, so retrying at once would only
      // spin. Wait until connections end and free descriptors.
      if (!std::exchange(failing, true)) {
        std::printf("[tabrelay] accept failed: %s; retrying every %lld ms\n", ec.message().c_str(),
                    static_cast<long long>(options_.acceptRetry.count()));
        std::fflush(stdout);
      }
      retry.expires_after(options_.acceptRetry);
      co_await retry.async_wait(asio::as_tuple(asio::use_awaitable));
      continue;
    }
    failing = false;
    startSession(std::move(socket));
  }
}

void Server::startSession(asio::ip::tcp::socket socket) {
  // Replies and tool calls are small messages that must leave at once, not wait for the
  // acknowledgement of the previous one.
  boost::system::error_code ignored;
  socket.set_option(asio::ip::tcp::no_delay(true), ignored);
  const HandlerContext context{
      .cfg = cfg_,
      .version = version_,
      .started = started_,
      .port = port_,
      .hub = hub_,
      .selection = selection_,
      .requests = requests_,
      .shutdownSignal = shutdownSignal_,
      .captureWorker = captureWorker_,
  };
  Session::start(std::make_shared<Session>(context, std::move(socket)));
}

void Server::closeListener() {
  // Clients already in the listen queue connected before the stop began: they are served too.
  boost::system::error_code ec;
  acceptor_.non_blocking(true, ec);
  while (!ec) {
    asio::ip::tcp::socket socket(connectionExecutor());
    acceptor_.accept(socket, ec);
    if (!ec) startSession(std::move(socket));
  }
  acceptor_.close(ec);
}

asio::any_io_executor Server::connectionExecutor() {
  // One thread runs every handler in turn, which serialises each connection already; a strand
  // would only add a queue to every step.
  if (options_.threads <= 1) return ioc_.get_executor();
  return asio::make_strand(ioc_);
}

errors::Result<void> Server::Shutdown(std::chrono::steady_clock::time_point deadline) {
  requests_.close();
  // Every connection taken from the listen queue counts as busy before the wait below begins.
  auto listenerClosed = std::make_shared<std::promise<void>>();
  auto closed = listenerClosed->get_future();
  asio::post(acceptStrand_, [this, listenerClosed] {
    closeListener();
    listenerClosed->set_value();
  });
  const bool drained =
      closed.wait_until(deadline) == std::future_status::ready && requests_.waitIdle(deadline);
  ioc_.stop();
  if (!drained) return errors::make("context deadline exceeded");
  return {};
}

}  // namespace server
