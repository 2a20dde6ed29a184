// What every backend's machine shares: its queue, its delegate and its state, and completions
// that always run on the queue, never inside the call that was given them.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <utility>

#include "vm/Sources/Framework/DispatchQueue.h"
#include "vm/Sources/Framework/Error.h"
#include "vm/Sources/Framework/VirtualMachine.h"

namespace vz {

class QueuedMachine : public VirtualMachine {
 public:
  void setDelegate(std::weak_ptr<VirtualMachineDelegate> delegate) override {
    delegate_ = std::move(delegate);
  }

  VirtualMachineState state() const override { return state_.load(); }

 protected:
  explicit QueuedMachine(std::shared_ptr<DispatchQueue> queue) : queue_(std::move(queue)) {}

  void complete(Completion completion, std::optional<Error> error) {
    queue_->async(
        [completion = std::move(completion), error = std::move(error)] { completion(error); });
  }

  static Error cannotStartError() {
    return Error(kErrorDomain, kErrorInvalidVirtualMachineStateTransition,
                 "The virtual machine cannot be started in its current state.");
  }

  static Error alreadyStoppedError() {
    return Error(kErrorDomain, kErrorInvalidVirtualMachineStateTransition,
                 "The virtual machine is already stopped.");
  }

  const std::shared_ptr<DispatchQueue> queue_;
  std::weak_ptr<VirtualMachineDelegate> delegate_;
  // Read from any thread; changed only on the queue.
  std::atomic<VirtualMachineState> state_{VirtualMachineState::stopped};
};

}  // namespace vz
