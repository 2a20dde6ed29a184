// relay_baseline <port>: the least any relay between agents and a browser extension does, the
// baseline of tabrelay_load_bench. Each POST body {"action","args","session"} becomes one
// "tool_call" message to the extension connected on the WebSocket path, and the `data` of the
// "tool_result" that names its request id becomes the reply. One thread, no checks, no time
// limits. Serves until killed.
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value_to.hpp>
#include <cstdio>
#include <deque>
#include <string>
#include <unordered_map>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace json = boost::json;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using asio::use_awaitable;
using WebSocket = websocket::stream<tcp::socket>;

constexpr auto kTuple = asio::as_tuple(use_awaitable);

class Relay {
 public:
  explicit Relay(asio::io_context& ioc) : ioc_(ioc) {}

  // One HTTP connection: requests in turn, or the extension's WebSocket.
  asio::awaitable<void> session(tcp::socket socket) {
    beast::flat_buffer buffer;
    for (;;) {
      http::request<http::string_body> req;
      auto [ec, n] = co_await http::async_read(socket, buffer, req, kTuple);
      if (ec) co_return;
      if (websocket::is_upgrade(req)) {
        WebSocket ws(std::move(socket));
        if (auto [refused] = co_await ws.async_accept(req, kTuple); !refused) {
          co_await serveExtension(ws);
        }
        co_return;
      }
      http::response<http::string_body> res{http::status::ok, req.version()};
      res.set(http::field::content_type, "application/json");
      res.body() = co_await call(req.body());
      res.keep_alive(req.keep_alive());
      res.prepare_payload();
      auto [written, m] = co_await http::async_write(socket, res, kTuple);
      if (written || !res.keep_alive()) co_return;
    }
  }

 private:
  // A call waiting for its result: `wake` is cancelled once `data` is there.
  struct Waiter {
    asio::steady_timer& wake;
    std::string data;
  };

  asio::awaitable<std::string> call(const std::string& body) {
    auto command = json::parse(body).as_object();
    json::object payload{{"name", command["action"]}};
    if (const auto* args = command.if_contains("args"); args && args->is_object()) {
      payload["args"] = *args;
    }
    if (const auto* session = command.if_contains("session")) payload["session"] = *session;
    const std::string id = "r" + std::to_string(++seq_);
    asio::steady_timer wake(ioc_, asio::steady_timer::time_point::max());
    Waiter waiter{wake, {}};
    pending_.emplace(id, &waiter);
    send(json::serialize(
        json::object{{"type", "tool_call"}, {"requestId", id}, {"payload", std::move(payload)}}));
    // One thread: the result cannot be handed over before this wait has begun.
    co_await wake.async_wait(kTuple);
    co_return std::move(waiter.data);
  }

  asio::awaitable<void> serveExtension(WebSocket& ws) {
    ws.read_message_max(64u << 20);
    ws.text(true);
    ws_ = &ws;
    beast::flat_buffer buffer;
    for (;;) {
      buffer.clear();
      auto [ec, n] = co_await ws.async_read(buffer, kTuple);
      if (ec) break;
      const auto* text = static_cast<const char*>(buffer.data().data());
      auto message = json::parse(std::string_view(text, buffer.size())).as_object();
      const auto* type = message["type"].if_string();
      if (!type) continue;
      if (*type == "hello") {
        send(R"({"type":"hello_ack"})");
      } else if (*type == "tool_result") {
        const auto found =
            pending_.find(json::value_to<std::string>(message["responseToRequestId"]));
        if (found == pending_.end()) continue;
        auto* waiter = found->second;
        pending_.erase(found);
        if (const auto* data = message["payload"].as_object().if_contains("data")) {
          waiter->data = json::serialize(*data);
        }
        waiter->wake.cancel();
      }
    }
    ws_ = nullptr;
  }

  // Queues a message for the extension; one flow writes them in turn.
  void send(std::string text) {
    outbox_.push_back(std::move(text));
    if (sending_) return;
    sending_ = true;
    asio::co_spawn(ioc_, drainOutbox(), asio::detached);
  }

  asio::awaitable<void> drainOutbox() {
    while (!outbox_.empty() && ws_) {
      const std::string text = std::move(outbox_.front());
      outbox_.pop_front();
      co_await ws_->async_write(asio::buffer(text), kTuple);
    }
    sending_ = false;
  }

  asio::io_context& ioc_;
  WebSocket* ws_ = nullptr;
  std::deque<std::string> outbox_;
  bool sending_ = false;
  std::unordered_map<std::string, Waiter*> pending_;
  std::uint64_t seq_ = 0;
};

asio::awaitable<void> acceptLoop(tcp::acceptor& acceptor, Relay& relay) {
  for (;;) {
    auto socket = co_await acceptor.async_accept(use_awaitable);
    socket.set_option(tcp::no_delay(true));
    asio::co_spawn(acceptor.get_executor(), relay.session(std::move(socket)), asio::detached);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: relay_baseline <port>\n");
    return 2;
  }
  asio::io_context ioc(1);
  const auto port = static_cast<asio::ip::port_type>(std::stoi(argv[1]));
  tcp::acceptor acceptor(ioc, tcp::endpoint(asio::ip::address_v4::loopback(), port));
  Relay relay(ioc);
  asio::co_spawn(ioc, acceptLoop(acceptor, relay), asio::detached);
  ioc.run();
}
