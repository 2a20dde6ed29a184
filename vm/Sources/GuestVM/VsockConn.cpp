/*
 * Opens a guest stream by hopping onto the machine's queue and waiting on a promise for the
 * answer. The calling thread must not itself be running on that serial queue, or the task it waits
 * for could never start. Errors cross back as values and are thrown on the calling thread.
 */
#include "vm/Sources/GuestVM/VsockConn.h"

#include <unistd.h>

#include <cerrno>
#include <future>

#include "vm/Sources/GuestVM/GuestVMError.h"

namespace guestvm {

int32_t VsockConn::connect(const std::shared_ptr<vz::VirtualMachine>& vm, vz::DispatchQueue& queue,
                           uint32_t port) {
  using Connection = std::shared_ptr<vz::VirtioSocketConnection>;
  // The connection or the error, handed over as values.
  using Outcome = std::pair<Connection, std::optional<vz::Error>>;
  // Shared, because the completion callback may run after the queue task has returned.
  auto connected = std::make_shared<std::promise<Outcome>>();
  auto done = connected->get_future();
  queue.async([vm, port, connected] {
    const auto devices = vm->socketDevices();
    auto device = devices.empty()
                      ? nullptr
                      : std::dynamic_pointer_cast<vz::VirtioSocketDevice>(devices.front());
    if (!device) {
      connected->set_value(
          {nullptr, guestVMError(kErrorNoSocketDevice,
                                 "VM has no virtio-socket device — was "
                                 "VZVirtioSocketDeviceConfiguration added at build time?")});
      return;
    }
    device->connect(port, [connected](Connection connection, std::optional<vz::Error> error) {
      connected->set_value({std::move(connection), std::move(error)});
    });
  });
  auto [connection, error] = done.get();
  if (error) throw *error;
  // The connection's descriptor lives only as long as the connection object.
  const int fd = ::dup(connection->fileDescriptor());
  // Kept before the reset, since closing the original descriptor may change errno.
  const int err = errno;
  connection.reset();
  if (fd < 0) throw vz::posixError(err, "dup(vsock fd) failed: ");
  return fd;
}

}  // namespace guestvm
