// The browser tools' side of the Model Context Protocol: a line's message (common/mcp) turned
// into what `velto-tabrelay mcp` does with it. Only decoding and encoding; calls to the daemon
// are the caller's.
#pragma once

#include <boost/json/value.hpp>
#include <string>
#include <variant>

#include "common/mcp/jsonrpc.h"

namespace mcp {

struct ServerInfo {
  std::string name;
  std::string version;
  std::string defaultSession;  // the session of every call that names none
};

// A valid tools/call, to be forwarded to the daemon as POST /command. `idKey` is the request id
// as JSON text, the key under which a cancellation finds the call.
struct ToolCall {
  boost::json::value id;
  std::string idKey;
  std::string tool;
  std::string body;  // {"action", "args", "session"} for POST /command
};

using Outcome = std::variant<Ignore, Reply, ToolCall, Cancel>;

// What one input line asks for. Never throws; every fault of the line becomes an error Reply
// (or, for a notification, nothing).
Outcome handleLine(const Line& line, const ServerInfo& info);

}  // namespace mcp
