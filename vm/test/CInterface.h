// Helpers for tests that use the library only through its C interface.
#pragma once

#include <boost/json.hpp>
#include <cstdint>
#include <string>

#include "vm/include/guestvm.h"

namespace guestvm_test {

// The outcome of one C call: its result and the error text it stored (freed already).
struct Outcome {
  int32_t result;
  std::string error;
  bool operator==(const Outcome&) const = default;
};

// Takes ownership of an error text and frees it with vz_free_string.
std::string takeError(char* error);

Outcome create(const std::string& json, uint64_t* handle);
Outcome create(const boost::json::object& options, uint64_t* handle);
Outcome start(uint64_t handle);
Outcome stop(uint64_t handle, bool graceful, int32_t timeoutSeconds);
Outcome mount(uint64_t handle, const std::string& name, const std::string& hostPath, bool readOnly);
// On success `fd` holds the descriptor.
Outcome connect(uint64_t handle, uint32_t port, int32_t* fd);

// Describes the simulated guest for every machine started from now on.
void describeGuest(const std::string& json);

// Writes to a socket; false once the guest has closed its end.
bool writeAll(int fd, const std::string& bytes);
// Reads until `size` bytes have come or the stream ends.
std::string readExactly(int fd, size_t size);
std::string readToEnd(int fd);

}  // namespace guestvm_test
