// The programs of the simulated guest behind its ports: each connection's guest end is served
// by a thread of its own until the host closes its end or the machine stops.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vz::sim {

// The guest end of one connection. Only its serving thread closes it; stopping the machine shuts
// it down, which ends that thread.
class GuestEnd {
 public:
  explicit GuestEnd(int fd) : fd_(fd) {}
  int fd() const { return fd_; }
  void shutdown();
  void close();
  bool closed();

 private:
  std::mutex mutex_;
  int fd_;
};

// The guest ends of a machine's open connections.
class GuestEnds {
 public:
  void add(std::shared_ptr<GuestEnd> end);
  // Ends every open connection, as a stopping guest does.
  void shutdownAll();

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<GuestEnd>> ends_;
};

// Writes back everything it reads.
void serveEcho(std::shared_ptr<GuestEnd> end);
// Writes `report` and closes the connection.
void serveReport(std::shared_ptr<GuestEnd> end, std::string report);

}  // namespace vz::sim
