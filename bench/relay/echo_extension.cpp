/*
 * Plays the browser's end of a WebSocket on loopback. The constructor connects, introduces itself
 * and waits for the acknowledgement on the caller's thread, and only then starts the thread that
 * reads tool calls and writes one result for each. The stream therefore has one reader and writer
 * at a time, and the destructor's socket shutdown is what wakes that thread. The screenshot text
 * is shared between threads behind a mutex.
 */
#include "bench/relay/echo_extension.h"

#include <sys/socket.h>

#include <array>
#include <boost/asio/buffer.hpp>
#include <boost/asio/connect.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value_to.hpp>
#include <stdexcept>

namespace relay_bench {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace json = boost::json;

// Serializing the id adds its quotes and escapes, so a quote or backslash in it cannot break the
// surrounding literal JSON.
std::string hello(const std::string& deviceID) {
  return R"({"type":"hello","payload":{"extensionVersion":"1.0","extensionId":"bench",)"
         R"("deviceId":)" +
         json::serialize(json::string_view(deviceID)) + R"(,"name":"Bench","osPlatform":"linux"}})";
}

// The type of a message from the server, and for a tool call its request id and tool name.
struct Received {
  std::string type, requestID, tool;
};

// Throws on malformed JSON or a missing key. The id and tool stay empty for anything but a tool
// call.
Received decode(const beast::flat_buffer& buffer) {
  const auto* data = static_cast<const char*>(buffer.data().data());
  const auto message = json::parse(std::string_view(data, buffer.size())).as_object();
  Received received{json::value_to<std::string>(message.at("type")), {}, {}};
  if (received.type == "tool_call") {
    received.requestID = json::value_to<std::string>(message.at("requestId"));
    received.tool = json::value_to<std::string>(message.at("payload").at("name"));
  }
  return received;
}

}  // namespace

EchoExtension::EchoExtension(std::uint16_t port, const std::string& deviceID) : ws_(ioc_) {
  const asio::ip::tcp::endpoint server(asio::ip::address_v4::loopback(), port);
  ws_.next_layer().connect(server);
  ws_.next_layer().set_option(asio::ip::tcp::no_delay(true));
  ws_.handshake("127.0.0.1:" + std::to_string(port), "/ws");
  // Large writes in few system calls, as a browser makes them.
  ws_.write_buffer_bytes(1u << 20);
  ws_.text(true);
  ws_.write(asio::buffer(hello(deviceID)));
  beast::flat_buffer buffer;
  for (;;) {
    ws_.read(buffer);
    if (decode(buffer).type == "hello_ack") break;
    // A read appends to the buffer, so without this the next decode would see two messages run
    // together.
    buffer.clear();
  }
  thread_ = std::thread([this] { serve(); });
}

EchoExtension::~EchoExtension() {
  // Ends the blocking read of serve(); the socket itself is closed by its owner afterwards.
  ::shutdown(ws_.next_layer().native_handle(), SHUT_RDWR);
  thread_.join();
}

void EchoExtension::setScreenshot(std::string data) {
  std::lock_guard lock(screenshotMu_);
  // Swaps the pointer, not the text: an answer being written keeps the old string alive through
  // its own reference.
  screenshot_ = std::make_shared<const std::string>(std::move(data));
}

std::shared_ptr<const std::string> EchoExtension::screenshot() {
  std::lock_guard lock(screenshotMu_);
  return screenshot_;
}

void EchoExtension::serve() {
  beast::flat_buffer buffer;
  beast::error_code ec;
  for (;;) {
    buffer.clear();
    ws_.read(buffer, ec);
    if (ec) return;
    const auto in = decode(buffer);
    if (in.type != "tool_call") continue;
    const auto shot = in.tool == "screenshot" ? screenshot() : nullptr;
    const std::string head = R"({"type":"tool_result","responseToRequestId":)" +
                             json::serialize(json::string_view(in.requestID)) +
                             R"(,"payload":{"data":)";
    // Before any screenshot is set the pointer is null, and a screenshot call also gets the small
    // object.
    const std::string_view data = shot ? std::string_view(*shot) : kEchoData;
    // Three buffers go out as one message, sparing a joined copy of a large screenshot. The data
    // is inserted as raw JSON, and the last piece closes the payload and the outer object.
    const std::array<asio::const_buffer, 3> message{asio::buffer(head), asio::buffer(data),
                                                    asio::buffer(std::string_view("}}"))};
    ws_.write(message, ec);
    if (ec) return;
  }
}

}  // namespace relay_bench
