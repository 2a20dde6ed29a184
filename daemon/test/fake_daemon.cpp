/*
 * Plays a small HTTP server that gives one fixed reply over loopback sockets, and offers a raw
 * client for talking to such a server. The constructor builds the whole reply and opens the
 * listener before it starts the thread that runs the accept loop. That loop serves one connection
 * at a time: it reads a request, records it under the mutex and only then writes the reply, so a
 * client that has its reply can already find its request in the record.
 */
#include "daemon/test/fake_daemon.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace daemon_test {
namespace {

// The port in addr stays 0, so the kernel picks a free one; getsockname then reads the chosen
// number back.
int listenLoopback(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(fd, 16) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    throw std::runtime_error("cannot listen on loopback");
  }
  port = ntohs(addr.sin_port);
  return fd;
}

}  // namespace

int freePort() {
  int port = 0;
  ::close(listenLoopback(port));
  return port;
}

std::string exchange(int port, const std::string& request) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  std::string reply;
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
      reply.append(buf, static_cast<size_t>(n));
  }
  if (fd >= 0) ::close(fd);
  return reply;
}

FakeDaemon::FakeDaemon(std::string body)
    : reply_("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
             std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body) {
  listener_ = listenLoopback(port_);
  thread_ = std::thread([this] { serve(); });
}

// Shutting the listener down makes the blocked accept4 fail, which ends serve(). The descriptor is
// closed after the join, so the thread cannot accept on a number that has been reused.
FakeDaemon::~FakeDaemon() {
  ::shutdown(listener_, SHUT_RDWR);
  thread_.join();
  ::close(listener_);
}

std::vector<std::string> FakeDaemon::requests() {
  std::lock_guard lock(mu_);
  return requests_;
}

void FakeDaemon::serve() {
  for (;;) {
    const int conn = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (conn < 0) return;
    // Read the head, then as many body bytes as Content-Length announces.
    std::string request;
    char buf[4096];
    // npos means the end of the head has not been seen. With 40 bytes before the blank line and a
    // Content-Length of 5, need becomes 40 + 4 + 5 = 49.
    size_t need = std::string::npos;
    while (request.size() < need) {
      const ssize_t n = ::read(conn, buf, sizeof buf);
      if (n <= 0) break;
      request.append(buf, static_cast<size_t>(n));
      const size_t headEnd = request.find("\r\n\r\n");
      if (headEnd != std::string::npos && need == std::string::npos) {
        size_t length = 0;
        if (const size_t at = request.find("Content-Length: ");
            at != std::string::npos && at < headEnd) {
          // 16 is the length of "Content-Length: ", so parsing starts at the first digit.
          length = std::strtoul(request.c_str() + at + 16, nullptr, 10);
        }
        need = headEnd + 4 + length;
      }
    }
    {
      std::lock_guard lock(mu_);
      requests_.push_back(request);
    }
    (void)::write(conn, reply_.data(), reply_.size());
    ::close(conn);
  }
}

}  // namespace daemon_test
