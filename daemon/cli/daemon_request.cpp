/*
 * Sends one HTTP request to the loopback port and waits for the reply on the calling thread. A
 * coroutine does the connecting, writing and reading on an io_context local to the call, filling
 * in the reply as it gets further. Another thread can end it early through RequestAbandon, whose
 * mutex guards the pointer to that context; RequestRun sets and clears the pointer.
 */
#include "daemon/cli/daemon_request.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

namespace cli {

namespace asio = boost::asio;
namespace http = boost::beast::http;

namespace {

constexpr char kUserAgent[] = "velto-tabrelay";

}  // namespace

// Registers a request's io_context with its abandon handle for as long as the request runs.
class RequestRun {
 public:
  RequestRun(RequestAbandon* abandon, asio::io_context& io) : abandon_(abandon) {
    if (!abandon_) return;
    std::lock_guard lock(abandon_->mu_);
    abandon_->io_ = &io;
    // abandon() may have come before there was a context to stop; stopping it here makes the later
    // run() return at once.
    if (abandon_->abandoned_) io.stop();
  }
  ~RequestRun() {
    if (!abandon_) return;
    // Taking the lock waits out an abandon() in progress, so the context is not destroyed while
    // being stopped.
    std::lock_guard lock(abandon_->mu_);
    abandon_->io_ = nullptr;
  }
  RequestRun(const RequestRun&) = delete;
  RequestRun& operator=(const RequestRun&) = delete;

 private:
  RequestAbandon* abandon_;
};

void RequestAbandon::abandon() {
  std::lock_guard lock(mu_);
  abandoned_ = true;
  // Stopping the context ends the request's coroutine where it waits; its socket closes when the
  // requesting thread destroys the context.
  if (io_) io_->stop();
}

bool RequestAbandon::abandoned() {
  std::lock_guard lock(mu_);
  return abandoned_;
}

DaemonReply requestDaemon(const config::Config& cfg, http::verb method, const std::string& target,
                          std::string body, std::optional<std::chrono::milliseconds> limit,
                          RequestAbandon* abandon) {
  DaemonReply reply;
  if (cfg.Port < 0 || cfg.Port > 65535) return reply;
  http::request<http::string_body> request{method, target, 11};
  request.set(http::field::host, cfg.Addr());
  request.set(http::field::user_agent, kUserAgent);
  if (method == http::verb::post) request.set(http::field::content_type, "application/json");
  request.body() = std::move(body);
  // Sets Content-Length from the body, so it has to follow the body's assignment.
  request.prepare_payload();

  asio::io_context io;
  auto run = [&]() -> asio::awaitable<void> {
    boost::beast::tcp_stream stream(co_await asio::this_coro::executor);
    // One deadline for every step that follows.
    if (limit) stream.expires_after(*limit);
    const asio::ip::tcp::endpoint daemon(asio::ip::address_v4::loopback(),
                                         static_cast<unsigned short>(cfg.Port));
    co_await stream.async_connect(daemon, asio::use_awaitable);
    // Recorded before anything is sent, so a later failure still shows that the daemon's port was
    // reached.
    reply.connected = true;
    co_await http::async_write(stream, request, asio::use_awaitable);
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> response;
    co_await http::async_read(stream, buffer, response, asio::use_awaitable);
    reply.body = std::move(response.body());
  };
  // A failed step throws inside the coroutine and ends here; the reply keeps what was set so far,
  // with no body.
  asio::co_spawn(io, run, [](const std::exception_ptr&) {});
  // Declared after io, so it is destroyed first and unregisters the context while that still
  // exists.
  const RequestRun registered(abandon, io);
  io.run();
  return reply;
}

}  // namespace cli
