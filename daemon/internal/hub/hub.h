// The hub of connected browser extensions: it keeps the table of registered extensions,
// forwards tool calls to the chosen one as "tool_call" messages and hands each "tool_result"
// to the call waiting for it.
//
// Flows: each connection runs `Serve` (its read loop) plus a heartbeat; each tool call runs
// `Call` in the flow of its HTTP request. `mu_` guards the two tables and is never held across
// a suspension point; sends are queued and written in turn per connection by `Conn`.
#pragma once

#include <atomic>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/json/object.hpp>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "daemon/internal/errors/errors.h"
#include "daemon/internal/hub/conn.h"
#include "daemon/internal/wire/wire.h"

namespace hub {

using std::chrono::milliseconds;

// The hub's time limits; tests shorten them.
struct Timings {
  milliseconds targetWait{35'000};         // how long a call waits for a usable browser
  milliseconds pollInterval{200};          // how often it looks again meanwhile
  milliseconds resultWait{30'000};         // how long a sent call waits for its result
  milliseconds heartbeatInterval{20'000};  // "ping" period on every connection
  milliseconds sendTimeout{10'000};        // bound of one WebSocket send
  milliseconds closeGrace{1'000};          // after a peer's close frame, until its socket is cut
};

inline constexpr const char* kNotConnected = "extension not connected";
inline constexpr const char* kSelectedNotConnected =
    "the selected browser is not connected \u2014 call list_connected_browsers and "
    "select_browser again";
inline constexpr const char* kSeveralBrowsers =
    "Multiple Chrome browsers are connected and none has been selected for this session. Call "
    "list_connected_browsers to see them, then ask the user which browser to use (show each "
    "display name with its deviceId) and call select_browser with the chosen deviceId.";
inline constexpr const char* kTimedOut = "tool call timed out";
inline constexpr const char* kDisconnected = "extension disconnected";
inline constexpr const char* kCanceled = "context canceled";
inline constexpr const char* kDefaultName = "velto Pagecord";

// The view of one registered extension that the HTTP API lists.
struct BrowserInfo {
  std::string DeviceID;
  std::string Name;
  std::string OSPlatform;
  std::int64_t ConnectedAt = 0;  // registration time, milliseconds since the Unix epoch
  bool IsLocal = true;
  std::string ExtensionVersion;  // omitted from JSON when empty

  boost::json::object toJSON() const;
};

class Hub {
 public:
  explicit Hub(Timings timings = {});
  Hub(const Hub&) = delete;
  Hub& operator=(const Hub&) = delete;

  // Serves one accepted WebSocket (handshake done) whose messages may hold at most
  // `maxMessage` bytes: runs its read loop until it fails (closed by the peer, a network error,
  // an oversized message, or superseded by a newer registration of the same device), then
  // closes it.
  asio::awaitable<void> Serve(WebSocket ws, std::size_t maxMessage);

  // Sends the tool `name` to the extension `deviceID` (or, when empty, to the only registered
  // one) and returns its result's raw `data` bytes, possibly empty, or an error whose text is
  // one of the k… constants above, the extension's own error or the send error. Cancelling the
  // awaiting flow (the HTTP client went away) ends the call with "context canceled".
  asio::awaitable<errors::Result<std::string>> Call(std::string name, boost::json::object args,
                                                    std::string session, std::string deviceID);

  bool Connected() const;
  std::size_t Count() const;
  bool HasBrowser(const std::string& deviceID) const;
  std::vector<BrowserInfo> Browsers() const;
  std::string ExtID() const;       // of the newest registration, empty when none
  std::string ExtVersion() const;  // of the newest registration, empty when none

  // Calls sent and not yet finished.
  std::size_t pendingCount() const;

  // Forgets every registration and pending call. For the owner's teardown, after the
  // io_context stopped and before it is destroyed (connections must go first).
  void clear();

 private:
  struct BrowserConn {
    std::shared_ptr<Conn> conn;
    std::string deviceID, name, osPlatform, extVersion, extID;
    std::chrono::system_clock::time_point connectedAt;
  };
  using ResultQueue = asio::experimental::concurrent_channel<void(boost::system::error_code,
                                                                  wire::ToolResultPayload)>;
  struct PendingCall {
    std::shared_ptr<ResultQueue> ch;  // room for exactly one result
    std::shared_ptr<Conn> conn;
  };
  // What `pick` found: a connection, an error that must not wait, or neither ("not yet").
  struct Pick {
    std::shared_ptr<Conn> conn;
    std::optional<errors::Error> error;
  };

  asio::awaitable<void> readLoop(std::shared_ptr<Conn> conn);
  // `register` in the protocol's terms (a C++ keyword), with its "hello_ack".
  std::shared_ptr<BrowserConn> registerBrowser(const std::shared_ptr<Conn>& conn,
                                               const wire::HelloPayload& hello);
  void deregister(const std::shared_ptr<BrowserConn>& entry);
  void deliver(const std::string& requestID, wire::ToolResultPayload result);
  std::shared_ptr<BrowserConn> newest() const;
  Pick pick(const std::string& deviceID) const;
  asio::awaitable<errors::Result<std::shared_ptr<Conn>>> awaitAndPick(std::string deviceID);
  asio::awaitable<void> heartbeat(std::shared_ptr<Conn> conn);
  void removePending(const std::string& requestID);

  const Timings timings_;
  mutable std::mutex mu_;
  std::map<std::string, std::shared_ptr<BrowserConn>> browsers_;
  std::unordered_map<std::string, PendingCall> pending_;
  std::atomic<std::uint64_t> seq_{0};
};

}  // namespace hub
