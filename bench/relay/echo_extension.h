// The browser extension of the benchmark: a WebSocket client of /ws on its own thread that says
// hello and answers every tool call at once, with a small data object, or for "screenshot"
// with the result set by setScreenshot.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace relay_bench {

// The `data` of every answer but a screenshot's, as a relay passes it on.
inline constexpr const char* kEchoData = R"({"ok":true,"title":"Example Domain"})";

class EchoExtension {
 public:
  // Connects to ws://127.0.0.1:<port>/ws and says hello as the browser `deviceID`; returns once
  // the server acknowledged it. Throws when that fails.
  explicit EchoExtension(std::uint16_t port, const std::string& deviceID = "bench-device");
  ~EchoExtension();
  EchoExtension(const EchoExtension&) = delete;
  EchoExtension& operator=(const EchoExtension&) = delete;

  // The `data` value (JSON text) of later screenshot answers. Call between tool calls only.
  void setScreenshot(std::string data);

 private:
  // Answers tool calls until the connection ends.
  void serve();
  std::shared_ptr<const std::string> screenshot();

  boost::asio::io_context ioc_;
  boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws_;
  std::mutex screenshotMu_;
  std::shared_ptr<const std::string> screenshot_;
  std::thread thread_;
};

}  // namespace relay_bench
