// Clients for loading a running daemon: raw loopback connections that misbehave on purpose, and
// an extension that answers every tool call with its arguments.
#pragma once

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace daemon_test {

// One TCP connection to 127.0.0.1, closed by the destructor.
class RawConnection {
 public:
  explicit RawConnection(int port);  // throws when the connection fails
  ~RawConnection();
  RawConnection(RawConnection&& other) noexcept;
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  int fd() const { return fd_; }
  // Writes all of `bytes` unless the peer has gone; false then.
  bool send(std::string_view bytes);
  // Writes what the socket takes now without waiting; the number of bytes written.
  std::size_t sendWithoutWaiting(std::string_view bytes);
  // Reads until the peer closes or resets the connection, or until `limit`, whichever comes
  // first; `closed` tells which.
  struct Received {
    std::string bytes;
    bool closed = false;
  };
  Received readUntilClosed(std::chrono::milliseconds limit);
  // Reads until `bytes` holds `end` or the connection ends or `limit` passes.
  std::string readUntil(std::string_view end, std::chrono::milliseconds limit);

 private:
  int fd_ = -1;
};

// A connection to /ws after a successful upgrade; throws when the daemon refuses it.
RawConnection openWebSocket(int port);

// A WebSocket frame as written: `first` is the FIN/RSV/opcode byte; `length` is what the header
// states (the payload's size unless given); a masked frame's payload is masked.
std::string webSocketFrame(std::uint8_t first, std::string_view payload, bool masked = true,
                           std::optional<std::uint64_t> length = std::nullopt);

// A browser extension registered as `deviceID` that answers each tool call with its arguments
// as the result, on a thread of its own until destroyed.
class EchoExtension {
 public:
  EchoExtension(int port, const std::string& deviceID);  // throws without a hello_ack
  ~EchoExtension();
  EchoExtension(const EchoExtension&) = delete;
  EchoExtension& operator=(const EchoExtension&) = delete;

  std::size_t answered() const { return answered_; }

 private:
  void serve();

  boost::asio::io_context ioc_;
  boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws_;
  std::atomic<std::size_t> answered_{0};
  std::thread thread_;
};

}  // namespace daemon_test
