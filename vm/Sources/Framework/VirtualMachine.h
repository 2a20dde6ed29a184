// A machine instance of the virtualization layer, bound to the serial queue it was made with:
// every call below, and every completion and delegate notification, happens on that queue.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "vm/Sources/Framework/Configuration.h"
#include "vm/Sources/Framework/DispatchQueue.h"
#include "vm/Sources/Framework/Error.h"

namespace vz {

enum class VirtualMachineState : long {
  stopped = 0,
  running = 1,
  paused = 2,
  error = 3,
  starting = 4,
  pausing = 5,
  resuming = 6,
  stopping = 7,
  saving = 8,
  restoring = 9,
};

class VirtualMachine;

class VirtualMachineDelegate {
 public:
  virtual ~VirtualMachineDelegate() = default;
  // The machine stopped because of an error.
  virtual void virtualMachineDidStopWithError(VirtualMachine& machine, const Error& error) = 0;
  // The guest operating system stopped the machine.
  virtual void guestDidStop(VirtualMachine& machine) = 0;
};

// A stream to a guest port. Owns its descriptor, which is valid only while the connection
// object lives.
class VirtioSocketConnection {
 public:
  explicit VirtioSocketConnection(int fd) : fd_(fd) {}
  ~VirtioSocketConnection();
  VirtioSocketConnection(const VirtioSocketConnection&) = delete;
  VirtioSocketConnection& operator=(const VirtioSocketConnection&) = delete;
  int fileDescriptor() const { return fd_; }

 private:
  int fd_;
};

using ConnectionCompletion =
    std::function<void(std::shared_ptr<VirtioSocketConnection>, std::optional<Error>)>;

class SocketDevice {
 public:
  virtual ~SocketDevice() = default;
};

class VirtioSocketDevice : public SocketDevice {
 public:
  // The completion runs once, with a connection or with an error.
  virtual void connect(uint32_t port, ConnectionCompletion completion) = 0;
};

class DirectorySharingDevice {
 public:
  virtual ~DirectorySharingDevice() = default;
};

class VirtioFileSystemDevice : public DirectorySharingDevice {
 public:
  virtual const std::string& tag() const = 0;
  // Replaces what the running device shows the guest.
  virtual void setShare(MultipleDirectoryShare share) = 0;
};

using Completion = std::function<void(std::optional<Error>)>;

class VirtualMachine {
 public:
  virtual ~VirtualMachine() = default;

  // Whether virtual machines can run on this host.
  static bool isSupported();
  // A new instance, stopped, made from a validated configuration and bound to `queue`.
  static std::shared_ptr<VirtualMachine> make(const VirtualMachineConfiguration& configuration,
                                              std::shared_ptr<DispatchQueue> queue);

  virtual void setDelegate(std::weak_ptr<VirtualMachineDelegate> delegate) = 0;
  virtual VirtualMachineState state() const = 0;
  // The completion runs once, with no error when the machine has started.
  virtual void start(Completion completion) = 0;
  // Asks the guest to shut down; throws when the request cannot be made.
  virtual void requestStop() = 0;
  // Stops the machine at once; the completion runs once.
  virtual void stop(Completion completion) = 0;

  virtual std::vector<std::shared_ptr<SocketDevice>> socketDevices() const = 0;
  virtual std::vector<std::shared_ptr<DirectorySharingDevice>> directorySharingDevices() const = 0;
};

}  // namespace vz
