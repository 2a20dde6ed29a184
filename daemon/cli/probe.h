// The command line's two requests to a running daemon: its status, and the request to stop.
#pragma once

#include <boost/json/object.hpp>
#include <chrono>

#include "daemon/internal/config/config.h"

namespace cli {

struct StatusProbe {
  boost::json::object status;  // the decoded reply; numbers are held as doubles
  bool running = false;        // the request completed and its body was a JSON object
};

// One GET of /status, bounded as a whole (connect, headers and body) by 800 ms.
StatusProbe probeStatus(const config::Config& cfg);

// POST /shutdown with an empty JSON body and no time limit of its own; the reply and any error
// are ignored.
void requestShutdown(const config::Config& cfg);

}  // namespace cli
