// Decoding the body of POST /command.
#pragma once

#include <boost/json/object.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace server {

// An agent's tool call as the body states it.
struct CommandRequest {
  std::string action;
  boost::json::object args;
  std::string session;
  std::string deviceID;
};

// The body {action, args, session, deviceId} (decodeBody's rules): action a non-empty string;
// session and deviceId strings, null or absent; args an object, null or absent. Nothing when
// the body does not hold that.
std::optional<CommandRequest> decodeCommand(std::string_view body);

}  // namespace server
