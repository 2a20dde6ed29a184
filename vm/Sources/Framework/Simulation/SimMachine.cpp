// The simulated machine instance: a guest that boots, serves its ports, shares folders and
// stops as the guest description says, driven entirely from the machine's queue.
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <boost/json.hpp>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "vm/Sources/Framework/Backends.h"
#include "vm/Sources/Framework/QueuedMachine.h"
#include "vm/Sources/Framework/Simulation/GuestDescription.h"
#include "vm/Sources/Framework/Simulation/GuestServices.h"
#include "vm/Sources/Framework/VirtualMachine.h"

namespace vz {
namespace sim {
namespace {

// Declared early because the socket device holds a weak pointer to the machine, while the machine
// creates socket devices.
class SimMachine;

// The share can be replaced while the machine exists. The mutex guards it, and share() returns a
// copy, so a caller can walk the folders without holding the lock.
class SimFileSystemDevice : public VirtioFileSystemDevice {
 public:
  SimFileSystemDevice(std::string tag, MultipleDirectoryShare share)
      : tag_(std::move(tag)), share_(std::move(share)) {}
  const std::string& tag() const override { return tag_; }
  void setShare(MultipleDirectoryShare share) override {
    std::lock_guard lock(mutex_);
    share_ = std::move(share);
  }
  MultipleDirectoryShare share() const {
    std::lock_guard lock(mutex_);
    return share_;
  }

 private:
  const std::string tag_;
  mutable std::mutex mutex_;
  MultipleDirectoryShare share_;
};

// Holds the machine weakly because the machine owns its socket devices; a strong pointer back
// would form a cycle that keeps both alive.
class SimSocketDevice : public VirtioSocketDevice {
 public:
  explicit SimSocketDevice(std::weak_ptr<SimMachine> machine) : machine_(std::move(machine)) {}
  void connect(uint32_t port, ConnectionCompletion completion) override;

 private:
  std::weak_ptr<SimMachine> machine_;
};

// Moves from stopped through starting to running, and from there to stopped or error. Delays are
// timers on the queue, and nothing cancels them. Instead, each timer carries the epoch in which it
// was set, and each state change raises epoch_, so a timer that fires late finds a different
// number and does not act on the new state. Guest connections run on their own threads and are
// ended through guestEnds_ whenever the machine halts.
class SimMachine : public QueuedMachine, public std::enable_shared_from_this<SimMachine> {
 public:
  SimMachine(const VirtualMachineConfiguration& configuration, std::shared_ptr<DispatchQueue> queue)
      : QueuedMachine(std::move(queue)) {
    for (const auto& console : configuration.consoleDevices) {
      for (const auto& port : console.ports) {
        // Ports without a handle to write to are dropped, so finishBoot can use the handle
        // untested.
        if (port.attachment.fileHandleForWriting) consoles_.push_back(port);
      }
    }
    for (const auto& device : configuration.directorySharingDevices) {
      if (auto fs = std::dynamic_pointer_cast<VirtioFileSystemDeviceConfiguration>(device)) {
        fileSystems_.push_back(std::make_shared<SimFileSystemDevice>(fs->tag, fs->share));
      }
    }
    try {
      guest_ = GuestDescription::fromEnvironment();
    } catch (const std::exception& e) {
      // A bad description is remembered rather than thrown, so the machine can still be made and
      // start reports the problem through its completion.
      guestProblem_ = e.what();
    }
  }

  // Must be called once the machine is held by a shared_ptr. Inside the constructor
  // weak_from_this() is still empty, and the devices would never find their machine.
  void addSocketDevices(const VirtualMachineConfiguration& configuration) {
    for (const auto& device : configuration.socketDevices) {
      if (std::dynamic_pointer_cast<VirtioSocketDeviceConfiguration>(device)) {
        sockets_.push_back(std::make_shared<SimSocketDevice>(weak_from_this()));
      }
    }
  }

  void start(Completion completion) override {
    // This also refuses a machine in the error state; after a crash, stop has to bring it back to
    // stopped first.
    if (state_ != VirtualMachineState::stopped) {
      complete(std::move(completion), cannotStartError());
      return;
    }
    if (guestProblem_) {
      complete(std::move(completion), Error(kErrorDomain, kErrorInternal, *guestProblem_));
      return;
    }
    const unsigned long epoch = enter(VirtualMachineState::starting);
    // The timer holds a strong reference, unlike those set by after, so the machine outlives the
    // boot delay and the completion can still be called.
    queue_->asyncAfter(guest_.bootTime,
                       [self = shared_from_this(), epoch, completion = std::move(completion)] {
                         self->finishBoot(epoch, completion);
                       });
  }

  void requestStop() override {
    if (state_ != VirtualMachineState::running) {
      throw Error(kErrorDomain, kErrorInvalidVirtualMachineStateTransition,
                  "The virtual machine cannot be asked to stop in its current state.");
    }
    switch (guest_.stopRequest) {
      case StopRequestHandling::refuse:
        throw Error(kErrorDomain, kErrorInternal, guest_.stopRequestError);
      case StopRequestHandling::ignore:
        return;
      case StopRequestHandling::honor:
        // The state stays running during the delay. If a second request arrives in that time, both
        // timers carry the same epoch; the first one to fire changes it and the second does
        // nothing.
        after(guest_.stopDelay, epoch_, [](SimMachine& machine) { machine.guestShutdown(); });
        return;
    }
  }

  // Accepts any state but stopped, including starting and error. Stopping during boot changes the
  // epoch, so the pending finishBoot reports a failed start.
  void stop(Completion completion) override {
    if (state_ == VirtualMachineState::stopped) {
      complete(std::move(completion), alreadyStoppedError());
      return;
    }
    // Halting comes before the error choice, so the state is stopped even when forcedStopError is
    // reported.
    halt(VirtualMachineState::stopped);
    if (guest_.forcedStopError) {
      complete(std::move(completion), Error(kErrorDomain, kErrorInternal, *guest_.forcedStopError));
    } else {
      complete(std::move(completion), std::nullopt);
    }
  }

  std::vector<std::shared_ptr<SocketDevice>> socketDevices() const override {
    return {sockets_.begin(), sockets_.end()};
  }

  std::vector<std::shared_ptr<DirectorySharingDevice>> directorySharingDevices() const override {
    return {fileSystems_.begin(), fileSystems_.end()};
  }

  // Runs on the queue, from the socket device.
  void connect(uint32_t port, ConnectionCompletion completion) {
    const auto service = guest_.ports.find(port);
    std::shared_ptr<VirtioSocketConnection> connection;
    std::optional<Error> failure;
    int fds[2];
    // The socket pair is created in the last test, so no descriptors exist yet when the machine is
    // not running or the port has no service.
    if (state_ != VirtualMachineState::running) {
      failure = notRunningError();
    } else if (service == guest_.ports.end()) {
      failure = Error(kPOSIXErrorDomain, ECONNRESET, std::strerror(ECONNRESET));
    } else if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
      failure = posixError(errno, "");
    } else {
      // The host side owns fds[0] through the connection object, and the guest side owns fds[1],
      // which its serving thread closes.
      connection = std::make_shared<VirtioSocketConnection>(fds[0]);
      auto end = std::make_shared<GuestEnd>(fds[1]);
      // Registered before the serving thread starts, so a later halt can reach the connection.
      guestEnds_.add(end);
      if (service->second == PortService::echo) {
        serveEcho(std::move(end));
      } else {
        serveReport(std::move(end), vmfsReport());
      }
    }
    // Success and failure both go through the queue, so the completion does not run inside this
    // call.
    queue_->async([completion = std::move(completion), connection = std::move(connection),
                   failure = std::move(failure)] { completion(connection, failure); });
  }

 private:
  void finishBoot(unsigned long epoch, const Completion& completion) {
    // For example, start enters epoch 1 and a stop during boot enters epoch 2; the boot timer
    // still carries 1, so the start fails and the state is left alone.
    if (epoch != epoch_) {
      completion(
          Error(kErrorDomain, kErrorInternal, "The virtual machine stopped while starting."));
      return;
    }
    if (guest_.startError) {
      enter(VirtualMachineState::error);
      completion(Error(kErrorDomain, kErrorInternal, *guest_.startError));
      return;
    }
    // The new epoch ties the timers below to this run; they have no effect after a stop and
    // restart.
    const unsigned long running = enter(VirtualMachineState::running);
    for (const auto& port : consoles_) {
      const std::string line = "[guest] " + port.name + " up\n";
      [[maybe_unused]] const ssize_t n =
          ::write(port.attachment.fileHandleForWriting->fileDescriptor(), line.data(), line.size());
    }
    if (guest_.shutdownAfter) {
      after(*guest_.shutdownAfter, running, [](SimMachine& machine) { machine.guestShutdown(); });
    }
    // Both timers count from here and the earlier one wins. With a shutdown after 100 ms and a
    // crash after 200 ms, the shutdown changes the epoch and the crash is dropped.
    if (guest_.crashAfter) {
      after(*guest_.crashAfter, running, [](SimMachine& machine) { machine.crash(); });
    }
    completion(std::nullopt);
  }

  void guestShutdown() {
    // Halting first lets the delegate see the final state, from which it can start the machine
    // again.
    halt(VirtualMachineState::stopped);
    if (auto delegate = delegate_.lock()) delegate->guestDidStop(*this);
  }

  void crash() {
    halt(VirtualMachineState::error);
    if (auto delegate = delegate_.lock()) {
      delegate->virtualMachineDidStopWithError(
          *this, Error(kErrorDomain, kErrorInternal, guest_.crashError));
    }
  }

  // Every change of state starts a new epoch; work scheduled in an earlier one is dropped.
  unsigned long enter(VirtualMachineState state) {
    state_ = state;
    return ++epoch_;
  }

  void halt(VirtualMachineState state) {
    // The epoch moves on before the connections end, so timers of the old state are already void.
    enter(state);
    guestEnds_.shutdownAll();
  }

  template <class F>
  void after(std::chrono::milliseconds delay, unsigned long epoch, F action) {
    // The weak reference lets the machine be destroyed while a timer is pending; the action is
    // then skipped, as it is when the epoch has changed.
    queue_->asyncAfter(delay, [weak = weak_from_this(), epoch, action] {
      auto self = weak.lock();
      if (self && self->epoch_ == epoch) action(*self);
    });
  }

  // Reads the shares when a connection is made, so it reflects the latest setShare. The result is
  // one line such as {"directories":{"src":{"hostPath":"/a","readOnly":true}}} ending in a
  // newline. With no matching device the inner object is empty.
  std::string vmfsReport() const {
    boost::json::object directories;
    for (const auto& device : fileSystems_) {
      if (device->tag() != "vmfs") continue;
      for (const auto& [name, directory] : device->share().directories) {
        directories[name] = {{"hostPath", directory.path}, {"readOnly", directory.readOnly}};
      }
    }
    return boost::json::serialize(boost::json::object{{"directories", directories}}) + "\n";
  }

  std::vector<VirtioConsolePortConfiguration> consoles_;
  std::vector<std::shared_ptr<SimFileSystemDevice>> fileSystems_;
  std::vector<std::shared_ptr<SimSocketDevice>> sockets_;
  GuestDescription guest_;
  std::optional<std::string> guestProblem_;
  GuestEnds guestEnds_;
  // Has no lock, so it must be used on the machine's queue alone.
  unsigned long epoch_ = 0;
};

// Defined after SimMachine because calling into the machine needs its complete type.
void SimSocketDevice::connect(uint32_t port, ConnectionCompletion completion) {
  if (auto machine = machine_.lock()) {
    machine->connect(port, std::move(completion));
  } else {
    // With the machine gone there is no queue to post to, so here the completion runs inside the
    // call.
    completion(nullptr, notRunningError());
  }
}

}  // namespace
}  // namespace sim

std::shared_ptr<VirtualMachine> sim::makeMachine(const VirtualMachineConfiguration& configuration,
                                                 std::shared_ptr<DispatchQueue> queue) {
  auto machine = std::make_shared<sim::SimMachine>(configuration, std::move(queue));
  machine->addSocketDevices(configuration);
  return machine;
}

}  // namespace vz
