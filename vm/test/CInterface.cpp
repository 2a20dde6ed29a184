/*
 * Wraps the C calls so that a test can compare a whole outcome at once. A wrapper passes an error
 * slot that starts null and hands it to takeError, so a success that stores no text equals
 * Outcome{0, ""}. The socket helpers repeat partial transfers and interrupted calls until the data
 * is through or the stream ends.
 */
#include "vm/test/CInterface.h"

#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace guestvm_test {

// The text is copied before it is freed; null gives an empty string.
std::string takeError(char* error) {
  std::string text = error != nullptr ? error : "";
  vz_free_string(error);
  return text;
}

Outcome create(const std::string& json, uint64_t* handle) {
  char* error = nullptr;
  const int32_t result = vz_create_vm(json.c_str(), handle, &error);
  return {result, takeError(error)};
}

Outcome create(const boost::json::object& options, uint64_t* handle) {
  return create(boost::json::serialize(options), handle);
}

Outcome start(uint64_t handle) {
  char* error = nullptr;
  const int32_t result = vz_start_vm(handle, &error);
  return {result, takeError(error)};
}

Outcome stop(uint64_t handle, bool graceful, int32_t timeoutSeconds) {
  char* error = nullptr;
  const int32_t result = vz_stop_vm(handle, graceful ? 1 : 0, timeoutSeconds, &error);
  return {result, takeError(error)};
}

Outcome mount(uint64_t handle, const std::string& name, const std::string& hostPath,
              bool readOnly) {
  char* error = nullptr;
  const int32_t result =
      vz_mount_path(handle, name.c_str(), hostPath.c_str(), readOnly ? 1 : 0, &error);
  return {result, takeError(error)};
}

Outcome connect(uint64_t handle, uint32_t port, int32_t* fd) {
  char* error = nullptr;
  const int32_t result = vz_connect_vsock(handle, port, fd, &error);
  return {result, takeError(error)};
}

// The description travels in the process environment; the final 1 replaces an earlier one.
void describeGuest(const std::string& json) {
  ::setenv("GUESTVM_SIM_GUEST", json.c_str(), 1);
}

bool writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // With MSG_NOSIGNAL a closed peer gives an error instead of a SIGPIPE, which would end the
    // test process.
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string readExactly(int fd, size_t size) {
  std::string bytes(size, '\0');
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, bytes.data() + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // Cuts off the unfilled rest: if 12 bytes are asked for and the stream ends after 5, the result
  // has 5.
  bytes.resize(done);
  return bytes;
}

std::string readToEnd(int fd) {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // A read error ends the loop just as the end of the stream does, so the caller gets what came
    // before it.
    if (n <= 0) return bytes;
    bytes.append(buffer, static_cast<size_t>(n));
  }
}

}  // namespace guestvm_test
