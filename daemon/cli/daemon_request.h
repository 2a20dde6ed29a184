// One HTTP request from the command line to the daemon's port on the loopback interface.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/beast/http/verb.hpp>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "daemon/internal/config/config.h"

namespace cli {

// Lets another thread abandon a request in progress: its connection is closed and the request
// gives no body. One handle serves one request.
class RequestAbandon {
 public:
  void abandon();
  bool abandoned();

 private:
  friend class RequestRun;
  std::mutex mu_;
  boost::asio::io_context* io_ = nullptr;  // the running request's, while it runs
  bool abandoned_ = false;
};

struct DaemonReply {
  std::optional<std::string>
      body;                // nothing when any step failed, ran out of time or was abandoned
  bool connected = false;  // the connection to the daemon's port was made
};

// Sends the request (with Content-Type application/json for POST) and reads the reply's body;
// `limit` bounds all steps together, none when absent.
DaemonReply requestDaemon(const config::Config& cfg, boost::beast::http::verb method,
                          const std::string& target, std::string body,
                          std::optional<std::chrono::milliseconds> limit,
                          RequestAbandon* abandon = nullptr);

}  // namespace cli
