// The C interface: handles in, return codes and error strings out. Nothing throws past here.
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "common/concurrency/detached_task.h"
#include "vm/Sources/Framework/VirtualMachine.h"
#include "vm/Sources/GuestVM/HandleRegistry.h"
#include "vm/Sources/GuestVM/Utf8Text.h"
#include "vm/Sources/GuestVM/VMManager.h"
#include "vm/Sources/GuestVM/VMOptions.h"
#include "vm/Sources/GuestVM/VsockConn.h"
#include "vm/include/guestvm.h"

namespace {

using guestvm::HandleRegistry;

// Runs a machine operation as a detached task and waits for it without a time-out; returns its
// value or rethrows its exception.
template <class Operation>
auto runSync(Operation operation) {
  return concurrency::runDetached(std::move(operation));
}

// Stores a copy of `message` for the caller, who frees it with vz_free_string.
int32_t fail(char** outError, const std::string& message) {
  if (outError != nullptr) *outError = ::strdup(guestvm::repairUtf8(message).c_str());
  return -1;
}

// Runs `body`; an exception becomes -1 and `prefix` followed by its description.
template <class Body>
int32_t guarded(char** outError, const char* prefix, Body body) {
  try {
    return body();
  } catch (const std::exception& e) {
    return fail(outError, prefix + std::string(e.what()));
  } catch (...) {
    return fail(outError, prefix + std::string("unknown error"));
  }
}

int32_t noSuchHandle(char** outError, uint64_t handle) {
  return fail(outError, "no such VM handle: " + std::to_string(handle));
}

}  // namespace

extern "C" {

int32_t vz_is_supported(void) {
  return vz::VirtualMachine::isSupported() ? 1 : 0;
}

int32_t vz_create_vm(const char* opts_json, uint64_t* out_handle, char** out_error) {
  return guarded(out_error, "createVM: ", [&] {
    auto opts = guestvm::VMOptions::decode(opts_json);
    auto& registry = HandleRegistry::shared();
    const uint64_t provisional = registry.addPlaceholder();
    try {
      auto manager = std::make_shared<guestvm::VMManager>(provisional, std::move(opts));
      *out_handle = registry.replacePlaceholder(provisional, std::move(manager));
    } catch (...) {
      registry.remove(provisional);
      throw;
    }
    return 0;
  });
}

int32_t vz_start_vm(uint64_t handle, char** out_error) {
  auto manager = HandleRegistry::shared().get(handle);
  if (!manager) return noSuchHandle(out_error, handle);
  return guarded(out_error, "startVM: ", [&] {
    runSync([manager] { manager->start(); });
    return 0;
  });
}

int32_t vz_stop_vm(uint64_t handle, int32_t graceful, int32_t timeout_seconds, char** out_error) {
  auto manager = HandleRegistry::shared().get(handle);
  if (!manager) return noSuchHandle(out_error, handle);
  return guarded(out_error, "stopVM: ", [&] {
    const long timeout = timeout_seconds;
    runSync([manager, graceful, timeout] { manager->stop(graceful != 0, timeout); });
    return 0;
  });
}

int32_t vz_vm_state(uint64_t handle) {
  auto manager = HandleRegistry::shared().get(handle);
  if (!manager) return -1;
  try {
    return manager->stateCode();
  } catch (...) {
    return -1;
  }
}

int32_t vz_destroy_vm(uint64_t handle, char** /*out_error*/) {
  try {
    HandleRegistry::shared().remove(handle);
  } catch (...) {
    // Tearing a manager down does not fail in a way a caller could act on.
  }
  return 0;
}

int32_t vz_connect_vsock(uint64_t handle, uint32_t port, int32_t* out_fd, char** out_error) {
  auto manager = HandleRegistry::shared().get(handle);
  auto machine = manager ? manager->vm() : nullptr;
  if (!machine) {
    return fail(out_error, "VM not started or no such handle: " + std::to_string(handle));
  }
  return guarded(out_error, "connectVsock: ", [&] {
    auto queue = manager->vmQueue();
    *out_fd = runSync(
        [machine, queue, port] { return guestvm::VsockConn::connect(machine, *queue, port); });
    return 0;
  });
}

int32_t vz_mount_path(uint64_t handle, const char* name, const char* host_path, int32_t read_only,
                      char** out_error) {
  auto manager = HandleRegistry::shared().get(handle);
  if (!manager) return noSuchHandle(out_error, handle);
  return guarded(out_error, "mountPath: ", [&] {
    manager->mountDirectory(guestvm::repairUtf8(name), guestvm::repairUtf8(host_path),
                            read_only != 0);
    return 0;
  });
}

void vz_free_string(char* s) {
  std::free(s);
}

}  // extern "C"
