/*
 * Serves the guest end of each connection on a detached thread that shares ownership of its
 * GuestEnd. Stopping the machine only shuts the sockets down, which makes a blocked read return,
 * and the serving thread then closes the descriptor itself.
 */
#include "vm/Sources/Framework/Simulation/GuestServices.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace vz::sim {
namespace {

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    // Without MSG_NOSIGNAL, writing after the host has closed its end would raise SIGPIPE and
    // could kill the whole process.
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

void GuestEnd::shutdown() {
  std::lock_guard lock(mutex_);
  // The lock and the test keep this from reaching a descriptor number that was closed and reused.
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

void GuestEnd::close() {
  std::lock_guard lock(mutex_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool GuestEnd::closed() {
  std::lock_guard lock(mutex_);
  return fd_ < 0;
}

void GuestEnds::add(std::shared_ptr<GuestEnd> end) {
  std::lock_guard lock(mutex_);
  // Finished connections are dropped here, so the list does not grow with each one ever made.
  std::erase_if(ends_, [](const auto& e) { return e->closed(); });
  ends_.push_back(std::move(end));
}

void GuestEnds::shutdownAll() {
  std::lock_guard lock(mutex_);
  for (const auto& end : ends_) end->shutdown();
}

void serveEcho(std::shared_ptr<GuestEnd> end) {
  std::thread([end = std::move(end)] {
    char buffer[16 * 1024];
    for (;;) {
      const ssize_t n = ::read(end->fd(), buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || !writeAll(end->fd(), buffer, static_cast<size_t>(n))) break;
    }
    end->close();
  }).detach();
}

void serveReport(std::shared_ptr<GuestEnd> end, std::string report) {
  std::thread([end = std::move(end), report = std::move(report)] {
    writeAll(end->fd(), report.data(), report.size());
    end->close();
  }).detach();
}

}  // namespace vz::sim
