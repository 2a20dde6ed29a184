/*
 * Drives a daemon over loopback in two ways: plain sockets on which a test can send partial or
 * malformed bytes, and a Beast WebSocket client that registers as an extension and echoes tool
 * call arguments. openWebSocket sends the upgrade request on a plain socket and hands that socket
 * over, ready for frames built by webSocketFrame. Both timed reads go through readOnce with one
 * deadline fixed at their start. EchoExtension completes its hello exchange in the constructor
 * before its thread starts; from then on that thread alone reads and writes the stream, until the
 * destructor shuts the socket down.
 */
#include "daemon/test/stress_clients.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/json.hpp>
#include <stdexcept>

namespace daemon_test {

namespace json = boost::json;
using Clock = std::chrono::steady_clock;

RawConnection::RawConnection(int port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    // The destructor does not run when a constructor throws, so the descriptor is closed by hand
    // here.
    if (fd_ >= 0) ::close(fd_);
    throw std::runtime_error("cannot connect to port " + std::to_string(port));
  }
}

RawConnection::~RawConnection() {
  if (fd_ >= 0) ::close(fd_);
}

RawConnection::RawConnection(RawConnection&& other) noexcept : fd_(other.fd_) {
  other.fd_ = -1;
}

bool RawConnection::send(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error, where SIGPIPE would by default
    // end the process. The kernel may take only part of the bytes, hence the loop.
    const auto n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::size_t RawConnection::sendWithoutWaiting(std::string_view bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const auto n =
        ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    // A full socket buffer and a broken connection both end here; the caller sees only a short
    // count.
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  return sent;
}

namespace {

// Waits for `fd` to be readable until `deadline`, then reads once: the bytes read (none at the
// end of the stream or on an error), or nothing when the deadline passed first.
std::optional<std::string> readOnce(int fd, Clock::time_point deadline) {
  // Rounded down to whole milliseconds, so less than one left counts as passed.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  pollfd p{.fd = fd, .events = POLLIN, .revents = 0};
  if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
  char chunk[16384];
  const auto n = ::read(fd, chunk, sizeof chunk);
  if (n <= 0) return std::string();
  return std::string(chunk, static_cast<std::size_t>(n));
}

}  // namespace

RawConnection::Received RawConnection::readUntilClosed(std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  Received received;
  // An optional holding an empty string still counts as true, so the end of the stream reaches the
  // check inside; a passed deadline or failed poll ends the loop with `closed` false.
  while (auto chunk = readOnce(fd_, deadline)) {
    if (chunk->empty()) {
      received.closed = true;
      break;
    }
    received.bytes += *chunk;
  }
  return received;
}

std::string RawConnection::readUntil(std::string_view end, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  std::string bytes;
  // Searches everything read so far, since `end` may be split over two reads; bytes after it may
  // be returned too.
  while (bytes.find(end) == std::string::npos) {
    auto chunk = readOnce(fd_, deadline);
    if (!chunk || chunk->empty()) break;
    bytes += *chunk;
  }
  return bytes;
}

RawConnection openWebSocket(int port) {
  RawConnection connection(port);
  connection.send(
      "GET /ws HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
      "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
  const auto head = connection.readUntil("\r\n\r\n", std::chrono::seconds(10));
  if (head.rfind("HTTP/1.1 101", 0) != 0) throw std::runtime_error("no upgrade: " + head);
  return connection;
}

std::string webSocketFrame(std::uint8_t first, std::string_view payload, bool masked,
                           std::optional<std::uint64_t> length) {
  const std::uint64_t stated = length.value_or(payload.size());
  const std::uint8_t maskBit = masked ? 0x80 : 0x00;
  std::string frame(1, static_cast<char>(first));
  // The header has three length forms: 5 is stored directly, 300 becomes 126 then 01 2C, and 65536
  // becomes 127 then eight bytes. The mask flag shares the first of these bytes as its top bit.
  if (stated < 126) {
    frame += static_cast<char>(maskBit | stated);
  } else if (stated <= 0xFFFF) {
    frame += static_cast<char>(maskBit | 126);
    for (int shift = 8; shift >= 0; shift -= 8) frame += static_cast<char>(stated >> shift);
  } else {
    frame += static_cast<char>(maskBit | 127);
    for (int shift = 56; shift >= 0; shift -= 8) frame += static_cast<char>(stated >> shift);
  }
  const char mask[4] = {0x11, 0x22, 0x33, 0x44};
  if (masked) frame.append(mask, sizeof mask);
  for (std::size_t i = 0; i < payload.size(); ++i) {
    frame += masked ? static_cast<char>(payload[i] ^ mask[i % 4]) : payload[i];
  }
  return frame;
}

EchoExtension::EchoExtension(int port, const std::string& deviceID) : ws_(ioc_) {
  namespace asio = boost::asio;
  ws_.next_layer().connect(
      asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), static_cast<uint16_t>(port)));
  // 0 lifts Beast's message size limit, so large arguments can be echoed.
  ws_.read_message_max(0);
  ws_.handshake("127.0.0.1:" + std::to_string(port), "/ws");
  const json::object payload{{"extensionVersion", "1.0"},
                             {"extensionId", "echo"},
                             {"deviceId", deviceID},
                             {"name", deviceID}};
  ws_.text(true);
  ws_.write(asio::buffer(json::serialize(json::object{{"type", "hello"}, {"payload", payload}})));
  // Pings that arrive before the acknowledgement are skipped; any other type is an error.
  for (;;) {
    boost::beast::flat_buffer buffer;
    ws_.read(buffer);
    const auto type = json::parse(boost::beast::buffers_to_string(buffer.data())).at("type");
    if (type == "hello_ack") break;
    if (type != "ping") throw std::runtime_error("no hello_ack");
  }
  thread_ = std::thread([this] { serve(); });
}

EchoExtension::~EchoExtension() {
  // Ends the blocking read of the serving thread; the socket closes with the stream.
  ::shutdown(ws_.next_layer().native_handle(), SHUT_RDWR);
  // Must finish before the members are destroyed, because serve() still uses ws_.
  thread_.join();
}

void EchoExtension::serve() {
  for (;;) {
    boost::beast::flat_buffer buffer;
    boost::system::error_code ec;
    ws_.read(buffer, ec);
    if (ec) return;
    auto message = json::parse(boost::beast::buffers_to_string(buffer.data())).as_object();
    if (message["type"] != "tool_call") continue;
    const json::object reply{
        {"type", "tool_result"},
        {"responseToRequestId", message["requestId"]},
        {"payload", json::object{{"data", message["payload"].as_object()["args"]}}}};
    ws_.write(boost::asio::buffer(json::serialize(reply)), ec);
    if (ec) return;
    // Counted after the write, so the daemon may have a reply a moment before answered() shows it.
    ++answered_;
  }
}

}  // namespace daemon_test
