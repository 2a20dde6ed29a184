// What the handlers of a connection use of the server, and nothing more: the server gives each
// connection this view instead of itself.
#pragma once

#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "daemon/internal/config/config.h"
#include "daemon/internal/hub/hub.h"
#include "daemon/internal/server/active_requests.h"
#include "daemon/internal/server/selection.h"
#include "daemon/internal/server/shutdown_signal.h"

namespace server {

// Largest request body and WebSocket message: 64 MiB.
inline constexpr std::size_t kMaxMessage = 64u << 20;

struct HandlerContext {
  const config::Config& cfg;
  const std::string& version;
  std::chrono::steady_clock::time_point started;  // when the server was created
  std::uint16_t port;                             // the port actually bound
  hub::Hub& hub;
  Selection& selection;
  ActiveRequests& requests;
  ShutdownSignal& shutdownSignal;           // fired by /shutdown once its reply is out
  boost::asio::thread_pool& captureWorker;  // stores captures off the connections' threads
};

}  // namespace server
