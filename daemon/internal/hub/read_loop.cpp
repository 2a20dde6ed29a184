// The read loop of one extension connection and its heartbeat.
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <utility>

#include "daemon/internal/hub/hub.h"

namespace hub {
namespace {

// Takes the span `part` of `message` out as its own string. A large part (a screenshot) is
// moved out of the message in place instead of copied, so it is held in memory only once.
std::string extract(std::string& message, std::string_view part) {
  if (part.empty()) return {};
  if (part.size() < message.size() / 2) return std::string(part);
  const auto offset = static_cast<std::size_t>(part.data() - message.data());
  std::string out = std::move(message);
  out.resize(offset + part.size());
  out.erase(0, offset);
  return out;
}

}  // namespace

asio::awaitable<void> Hub::Serve(WebSocket ws, std::size_t maxMessage) {
  auto conn =
      std::make_shared<Conn>(std::move(ws), maxMessage, timings_.sendTimeout, timings_.closeGrace);
  // A failed send of a tool call ends that call with the send's error.
  conn->onSendFailure([this](const std::string& requestID, std::string error) {
    deliver(requestID, wire::ToolResultPayload{{}, std::move(error)});
  });
  co_await asio::co_spawn(conn->executor(), readLoop(conn), asio::use_awaitable);
  conn->close(websocket::close_code::normal, "");
}

asio::awaitable<void> Hub::readLoop(std::shared_ptr<Conn> conn) {
  asio::co_spawn(conn->executor(), heartbeat(conn),
                 asio::bind_cancellation_slot(conn->stopSignal().slot(), asio::detached));
  std::shared_ptr<BrowserConn> registration;
  // A close frame ends the conversation at once, even while the peer keeps its socket open.
  conn->onCloseFrame([this, &registration] {
    if (registration) deregister(std::exchange(registration, nullptr));
  });
  for (;;) {
    std::string message;
    if (co_await conn->read(message)) break;
    auto in = wire::decodeIncoming(message);
    if (!in) continue;
    if (in->Type == "hello") {
      const auto hello = wire::decodeHello(in->Payload).value_or(wire::HelloPayload{});
      registration = registerBrowser(conn, hello);
    } else if (in->Type == "tool_result") {
      auto view = wire::decodeToolResult(in->Payload).value_or(wire::ToolResultView{});
      const std::string requestID = in->ResponseToRequestID;
      wire::ToolResultPayload result{extract(message, view.Data), std::move(view.Error)};
      deliver(requestID, std::move(result));
    }
  }
  conn->onCloseFrame(nullptr);  // the hook refers to this frame's `registration`
  if (registration) deregister(registration);
  conn->stopSignal().emit(asio::cancellation_type::terminal);
}

asio::awaitable<void> Hub::heartbeat(std::shared_ptr<Conn> conn) {
  const std::string ping = wire::encodeType("ping");
  asio::steady_timer timer(conn->executor());
  for (;;) {
    timer.expires_after(timings_.heartbeatInterval);
    auto [ec] = co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
    if (ec || conn->broken()) co_return;
    conn->send(ping);
  }
}

}  // namespace hub
