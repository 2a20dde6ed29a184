// A stand-in for a running daemon on a loopback port: it answers every request with one fixed
// reply and records the requests it saw, so the command line can be tested without a server.
#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace daemon_test {

// A port on 127.0.0.1 that nothing listens on at the moment of the call.
int freePort();

// Sends raw request bytes to 127.0.0.1:port and returns everything read until the peer closes
// (empty when the connection fails). Send "Connection: close" to get an end.
std::string exchange(int port, const std::string& request);

class FakeDaemon {
 public:
  // body is sent as a 200 reply with Content-Type application/json.
  explicit FakeDaemon(std::string body);
  ~FakeDaemon();
  FakeDaemon(const FakeDaemon&) = delete;
  FakeDaemon& operator=(const FakeDaemon&) = delete;

  int port() const { return port_; }
  // Each request's head and body, in arrival order.
  std::vector<std::string> requests();

 private:
  void serve();

  std::string reply_;
  int listener_ = -1;
  int port_ = 0;
  std::mutex mu_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace daemon_test
