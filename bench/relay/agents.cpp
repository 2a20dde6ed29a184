/*
 * Sends commands to an HTTP server over loopback and times the replies. runLoad opens every
 * connection before the clock starts, then runs one coroutine per connection, each sending its
 * next request only after checking the last reply. The coroutines share one LoadResult without a
 * lock because a single thread runs them all. postCommand makes one blocking call with the same
 * request builder and status check.
 */
#include "bench/relay/agents.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <exception>
#include <stdexcept>

namespace relay_bench {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

http::request<http::string_body> commandRequest(std::uint16_t port, const std::string& body) {
  http::request<http::string_body> req{http::verb::post, "/command", 11};
  req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  req.set(http::field::content_type, "application/json");
  req.body() = body;
  // Sets Content-Length from the body, so it must follow the body's assignment.
  req.prepare_payload();
  return req;
}

tcp::socket connect(asio::io_context& ioc, std::uint16_t port) {
  tcp::socket socket(ioc);
  socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
  // Small requests go out at once instead of waiting to be merged, which would inflate the
  // latencies.
  socket.set_option(tcp::no_delay(true));
  return socket;
}

void expectOk(unsigned status, const std::string& body) {
  if (status != 200) {
    throw std::runtime_error("status " + std::to_string(status) + ": " + body.substr(0, 200));
  }
}

asio::awaitable<void> agent(tcp::socket socket, const LoadPlan& plan, Clock::time_point start,
                            Clock::time_point end, LoadResult& result) {
  const auto req = commandRequest(plan.port, plan.body);
  beast::flat_buffer buffer;
  // The send time decides whether to go on, so a call sent just before `end` is still awaited.
  for (auto sent = Clock::now(); sent < end; sent = Clock::now()) {
    co_await http::async_write(socket, req, asio::use_awaitable);
    http::response<http::string_body> res;
    co_await http::async_read(socket, buffer, res, asio::use_awaitable);
    const auto done = Clock::now();
    expectOk(res.result_int(), res.body());
    if (res.body() != plan.expectedBody) throw std::runtime_error("reply: " + res.body());
    ++result.totalCalls;
    // With a 200 ms warm-up and 1500 ms measured, a call sent at 199 ms and done at 201 ms is
    // recorded; one done at 1701 ms only adds to totalCalls.
    if (done >= start && done < end) {
      result.latencyUs.push_back(std::chrono::duration<double, std::micro>(done - sent).count());
    }
  }
}

}  // namespace

LoadResult runLoad(const LoadPlan& plan) {
  asio::io_context ioc(1);
  LoadResult result;
  result.seconds = std::chrono::duration<double>(plan.measured).count();
  std::vector<tcp::socket> sockets;
  for (int i = 0; i < plan.agents; ++i) sockets.push_back(connect(ioc, plan.port));

  const auto start = Clock::now() + plan.warmUp;
  const auto end = start + plan.measured;
  std::exception_ptr failure;
  for (auto& socket : sockets) {
    asio::co_spawn(ioc, agent(std::move(socket), plan, start, end, result),
                   [&](std::exception_ptr e) {
                     // Only the first failure is kept; stopping the context makes run() return
                     // without waiting for the other agents.
                     if (e && !failure) failure = e;
                     if (e) ioc.stop();
                   });
  }
  ioc.run();
  if (failure) std::rethrow_exception(failure);
  return result;
}

std::string postCommand(std::uint16_t port, const std::string& body, std::uint64_t bodyLimit) {
  asio::io_context ioc(1);
  auto socket = connect(ioc, port);
  http::write(socket, commandRequest(port, body));
  beast::flat_buffer buffer;
  // A parser is used because it lets the caller set the body limit before reading.
  http::response_parser<http::string_body> parser;
  parser.body_limit(bodyLimit);
  http::read(socket, buffer, parser);
  auto res = parser.release();
  expectOk(res.result_int(), res.body());
  return std::move(res.body());
}

}  // namespace relay_bench
