// An MCP server executable as a child process with pipes on its standard input and output, for
// tests that speak the protocol's lines to it one request at a time.
#pragma once

#include <sys/types.h>

#include <boost/json/object.hpp>
#include <string>
#include <vector>

namespace testing_support {

class McpPeer {
 public:
  // Starts `argv`; `env` entries ("NAME=value") are added to (or replace) ours. Throws when it
  // cannot start.
  McpPeer(const std::vector<std::string>& argv, const std::vector<std::string>& env);
  // Closes its input (which ends the server) and waits for it.
  ~McpPeer();
  McpPeer(const McpPeer&) = delete;
  McpPeer& operator=(const McpPeer&) = delete;

  // Writes one message as a line.
  void send(const boost::json::object& message);
  // The next line the server writes, parsed; throws after 60 s without one or at its end.
  boost::json::object receive();
  // Sends a request and returns its response.
  boost::json::object request(int id, const std::string& method, const boost::json::object& params);

 private:
  pid_t pid_ = -1;
  int toServer_ = -1;
  int fromServer_ = -1;
  std::string buffer_;
};

}  // namespace testing_support
