// Streams to ports of the guest over the machine's virtio socket device.
#pragma once

#include <cstdint>
#include <memory>

#include "vm/Sources/Framework/DispatchQueue.h"
#include "vm/Sources/Framework/VirtualMachine.h"

namespace guestvm {

class VsockConn {
 public:
  // Connects to `port` of the guest on `vm`, which runs on `queue`, and returns a new file
  // descriptor for the stream; the caller owns it. Blocks until the framework has answered.
  static int32_t connect(const std::shared_ptr<vz::VirtualMachine>& vm, vz::DispatchQueue& queue,
                         uint32_t port);
};

}  // namespace guestvm
