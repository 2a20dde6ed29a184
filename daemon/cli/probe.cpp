#include "daemon/cli/probe.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/json/parse.hpp>
#include <optional>
#include <string>

namespace cli {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;

constexpr std::chrono::milliseconds kProbeLimit{800};
constexpr char kUserAgent[] = "velto-tabrelay";

// Sends one request to the daemon's port on the loopback interface and returns the reply's body,
// or nothing when any step fails or the limit passes first.
std::optional<std::string> exchange(const config::Config& cfg, http::verb method,
                                    const std::string& target,
                                    std::optional<std::chrono::milliseconds> limit) {
  if (cfg.Port < 0 || cfg.Port > 65535) return std::nullopt;
  http::request<http::string_body> request{method, target, 11};
  request.set(http::field::host, cfg.Addr());
  request.set(http::field::user_agent, kUserAgent);
  if (method == http::verb::post) request.set(http::field::content_type, "application/json");
  request.prepare_payload();

  asio::io_context io;
  std::optional<std::string> body;
  auto run = [&]() -> asio::awaitable<void> {
    boost::beast::tcp_stream stream(co_await asio::this_coro::executor);
    // One deadline for every step that follows.
    if (limit) stream.expires_after(*limit);
    const asio::ip::tcp::endpoint daemon(asio::ip::address_v4::loopback(),
                                         static_cast<unsigned short>(cfg.Port));
    co_await stream.async_connect(daemon, asio::use_awaitable);
    co_await http::async_write(stream, request, asio::use_awaitable);
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> response;
    co_await http::async_read(stream, buffer, response, asio::use_awaitable);
    body = std::move(response.body());
  };
  asio::co_spawn(io, run, [](const std::exception_ptr&) {});
  io.run();
  return body;
}

// The reply as a generic decoder holds it: every number a double.
void numbersToDoubles(boost::json::value& value) {
  switch (value.kind()) {
    case boost::json::kind::int64:
      value = static_cast<double>(value.get_int64());
      break;
    case boost::json::kind::uint64:
      value = static_cast<double>(value.get_uint64());
      break;
    case boost::json::kind::array:
      for (auto& item : value.get_array()) numbersToDoubles(item);
      break;
    case boost::json::kind::object:
      for (auto& member : value.get_object()) numbersToDoubles(member.value());
      break;
    default:
      break;
  }
}

}  // namespace

StatusProbe probeStatus(const config::Config& cfg) {
  StatusProbe probe;
  const auto body = exchange(cfg, http::verb::get, "/status", kProbeLimit);
  if (!body) return probe;
  boost::json::parse_options options;
  options.allow_invalid_utf8 = true;  // the writer replaces invalid bytes when printing
  boost::system::error_code ec;
  auto value = boost::json::parse(*body, ec, {}, options);
  if (ec || !value.is_object()) return probe;
  numbersToDoubles(value);
  probe.status = std::move(value.get_object());
  probe.running = true;
  return probe;
}

void requestShutdown(const config::Config& cfg) {
  exchange(cfg, http::verb::post, "/shutdown", std::nullopt);
}

}  // namespace cli
