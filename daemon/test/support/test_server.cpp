/*
 * Runs a daemon server inside the test process and gives tests blocking HTTP and WebSocket clients
 * to reach it over loopback. RunningServer listens before it starts its threads, so the port is
 * known once the constructor returns; hub calls run on a second io_context and come back as
 * futures. The clients' timed waits are asynchronous operations driven by a private io_context on
 * the caller's thread, which is how a blocking call gets its time limit. FakeExtension's reads
 * share one stream and one buffer, so they must not overlap.
 */
#include "daemon/test/support/test_server.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/json/parse.hpp>
#include <stdexcept>

namespace daemon_test {

hub::Timings fastTimings() {
  return {.targetWait = 400ms,
          .pollInterval = 20ms,
          .resultWait = 1000ms,
          .heartbeatInterval = 60'000ms,
          .sendTimeout = 2000ms};
}

// callWork_ keeps callIoc_.run() from returning while no call is queued; without it the call
// threads would end at once.
RunningServer::RunningServer(hub::Timings timings, std::string installDir, unsigned threads)
    : callWork_(callIoc_.get_executor()) {
  // A folder made here lives in ownDir_, which is declared before server_ and so is removed only
  // after the server is destroyed. A folder passed in stays with the caller.
  if (installDir.empty()) {
    ownDir_.emplace();
    installDir = (ownDir_->path() / ".velto-tabrelay").string();
  }
  installDir_ = installDir;
  config::Config cfg{.Port = 0, .InstallDir = installDir_};
  server_ = server::New(cfg, "0.1.2", {.hub = timings, .threads = threads});
  // Must come before any thread starts: a throw from here on a joinable std::thread member would
  // terminate the process.
  if (auto listening = server_->listen(); !listening) {
    throw std::runtime_error(listening.error().text);
  }
  port_ = server_->port();
  serving_ = std::thread([this] { server_->serve(); });
  for (auto& t : callThreads_) t = std::thread([this] { callIoc_.run(); });
}

// Stops serving first, then the calls. stop() abandons calls still waiting instead of letting them
// run out their time, and both call threads are joined before callIoc_ goes.
RunningServer::~RunningServer() {
  server_->Shutdown(std::chrono::steady_clock::now() + 2s);
  serving_.join();
  callWork_.reset();
  callIoc_.stop();
  for (auto& t : callThreads_) t.join();
}

std::future<std::string> RunningServer::call(std::string name, boost::json::object args,
                                             std::string session, std::string deviceID) {
  auto& hub = server_->hub();
  // The lambda captures nothing and takes its strings by value, so they live in the coroutine
  // frame after call() has returned. Only the hub is held by reference, and it must outlive the
  // call.
  auto op = [](hub::Hub& hub, std::string name, boost::json::object args, std::string session,
               std::string deviceID) -> asio::awaitable<std::string> {
    auto result = co_await hub.Call(std::move(name), std::move(args), std::move(session),
                                    std::move(deviceID));
    co_return result ? *result : "error: " + result.error().text;
  };
  return asio::co_spawn(
      callIoc_, op(hub, std::move(name), std::move(args), std::move(session), std::move(deviceID)),
      asio::use_future);
}

// Polls every 5 ms for exactly `n`, so a count that passes through `n` between two polls is
// missed.
bool RunningServer::waitForCount(std::size_t n) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (hub().Count() != n) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

HttpReply httpRequest(std::uint16_t port, http::verb method, const std::string& target,
                      const std::string& body, const std::map<std::string, std::string>& headers,
                      std::chrono::milliseconds timeout) {
  asio::io_context ioc;
  beast::tcp_stream stream(ioc);
  stream.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  http::request<http::string_body> req{method, target, 11};
  req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  for (const auto& [name, value] : headers) req.set(name, value);
  req.body() = body;
  req.prepare_payload();
  http::response_parser<http::string_body> parser;
  // Lifts the parser's default body limit, so that large replies do not fail.
  parser.body_limit(std::numeric_limits<std::uint64_t>::max());
  // A reply to HEAD may state a Content-Length but carries no body; without this the parser would
  // wait for one.
  if (method == http::verb::head) parser.skip(true);
  beast::flat_buffer buffer;
  boost::system::error_code result = asio::error::would_block;
  // One limit covers the write and the read together. It acts only on asynchronous operations,
  // hence the async calls below.
  stream.expires_after(timeout);
  http::async_write(stream, req, [&](boost::system::error_code ec, std::size_t) {
    if (ec) {
      result = ec;
      return;
    }
    http::async_read(stream, buffer, parser,
                     [&](boost::system::error_code ec, std::size_t) { result = ec; });
  });
  // Returns when the last handler has run, so `result` then holds the write error or the outcome
  // of the read.
  ioc.run();
  if (result) throw std::runtime_error("HTTP " + target + ": " + result.message());
  HttpReply reply;
  const auto& res = parser.get();
  reply.status = res.result_int();
  for (const auto& field : res) {
    // Names keep the server's spelling and the map is case-sensitive; for a repeated header the
    // last value stays.
    reply.headers[std::string(field.name_string())] = std::string(field.value());
  }
  reply.body = res.body();
  return reply;
}

FakeExtension::FakeExtension(std::uint16_t port, const std::map<std::string, std::string>& headers)
    : ws_(ioc_) {
  ws_.next_layer().connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  std::string host = "127.0.0.1:" + std::to_string(port);
  // Host goes in through the handshake call, which sets that field itself; the decorator adds the
  // other headers.
  if (auto it = headers.find("Host"); it != headers.end()) host = it->second;
  ws_.set_option(websocket::stream_base::decorator([headers](websocket::request_type& req) {
    for (const auto& [name, value] : headers) {
      if (name != "Host") req.set(name, value);
    }
  }));
  // Zero means no limit on the size of a message read.
  ws_.read_message_max(0);
  ws_.handshake(host, "/ws");
}

void FakeExtension::send(const std::string& text) {
  ws_.text(true);
  ws_.write(asio::buffer(text));
}

void FakeExtension::sendFragment(const std::string& text, bool last) {
  ws_.text(true);
  ws_.write_some(last, asio::buffer(text));
}

// Waits for the reply, skipping pings; another message first, or none in time, throws.
void FakeExtension::hello(const std::string& deviceID, const std::string& name,
                          const std::string& extensionID, const std::string& version) {
  boost::json::object payload{{"extensionVersion", version},
                              {"extensionId", extensionID},
                              {"deviceId", deviceID},
                              {"name", name}};
  send(boost::json::serialize(boost::json::object{{"type", "hello"}, {"payload", payload}}));
  auto ack = readNonPing();
  if (!ack || (*ack)["type"] != "hello_ack") throw std::runtime_error("no hello_ack");
}

// Starts one asynchronous read and runs the context until it completes or the deadline passes.
// WebSocket control frames are handled within the read, so only a whole message or an error
// completes it.
std::optional<boost::system::error_code> FakeExtension::readUntil(
    std::chrono::steady_clock::time_point deadline) {
  buffer_.clear();
  bool done = false;
  boost::system::error_code result;
  ws_.async_read(buffer_, [&](boost::system::error_code ec, std::size_t) {
    result = ec;
    done = true;
  });
  // A context that ran out of work stays stopped, and without this the next run would return at
  // once.
  ioc_.restart();
  ioc_.run_until(deadline);
  if (!done) {
    ws_.next_layer().cancel();
    ioc_.restart();
    // The handler refers to locals of this function, so the cancelled read has to finish before
    // they go out of scope.
    ioc_.run();
    return std::nullopt;
  }
  return result;
}

std::optional<std::string> FakeExtension::read(std::chrono::milliseconds timeout) {
  auto result = readUntil(std::chrono::steady_clock::now() + timeout);
  if (!result || *result) return std::nullopt;
  return beast::buffers_to_string(buffer_.data());
}

// The timeout covers the whole wait, not each message: with 5 s, a ping after 3 s leaves 2 s for
// the next read. Text that is not a JSON object throws.
std::optional<boost::json::object> FakeExtension::readNonPing(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    auto text = read(left);
    if (!text) return std::nullopt;
    auto value = boost::json::parse(*text).as_object();
    if (value["type"] != "ping") return value;
  }
}

// Discards messages that arrive before the close. A connection dropped without a close frame gives
// nothing, just as a time-out does.
std::optional<websocket::close_reason> FakeExtension::awaitClose(
    std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto result = readUntil(deadline);
    if (!result) return std::nullopt;
    if (*result == websocket::error::closed) return ws_.reason();
    if (*result) return std::nullopt;
  }
}

void FakeExtension::sendCloseFrameOnly() {
  // FIN + close opcode; masked (as every client frame is) two-byte payload 0x03E8 (1000).
  const unsigned char mask[4] = {0x11, 0x22, 0x33, 0x44};
  const unsigned char frame[] = {0x88,
                                 0x82,
                                 mask[0],
                                 mask[1],
                                 mask[2],
                                 mask[3],
                                 static_cast<unsigned char>(0x03 ^ mask[0]),
                                 static_cast<unsigned char>(0xE8 ^ mask[1])};
  // Written to the socket beneath ws_, since ws_.close() would also wait for the server's answer.
  // 0x82 is the mask bit plus length 2, and the payload goes out as 0x12 0xCA.
  asio::write(ws_.next_layer(), asio::buffer(frame));
}

// The probe bytes are raw, not WebSocket frames, so call this only when no more messages are to be
// sent.
bool FakeExtension::awaitSocketClosed(std::chrono::milliseconds timeout) {
  // A peer that has only shut down its sending side still takes our bytes; once it has closed
  // the socket, a write is answered with a reset and the next write fails.
  auto& socket = ws_.next_layer();
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const char byte = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    boost::system::error_code ec;
    asio::write(socket, asio::buffer(&byte, 1), ec);
    if (ec) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// Does the closing handshake; an error is ignored because the server may already have gone.
void FakeExtension::close() {
  boost::system::error_code ignored;
  ws_.close(websocket::close_code::normal, ignored);
}

}  // namespace daemon_test
