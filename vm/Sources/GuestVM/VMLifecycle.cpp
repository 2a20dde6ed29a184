// Starting and stopping the machine, its state, and the notifications of the machine instance.
#include <chrono>
#include <future>
#include <thread>

#include "vm/Sources/GuestVM/GuestVMError.h"
#include "vm/Sources/GuestVM/VMManager.h"

namespace guestvm {
namespace {

// The outcome of a framework operation, handed from the machine queue to the waiting thread as a
// value (no exception object is shared between the threads).
using Outcome = std::promise<std::optional<vz::Error>>;

vz::Completion settle(std::shared_ptr<Outcome> outcome) {
  return [outcome = std::move(outcome)](std::optional<vz::Error> error) {
    outcome->set_value(std::move(error));
  };
}

// Waits for the outcome and throws its error, if any.
void await(std::future<std::optional<vz::Error>> outcome) {
  if (auto error = outcome.get()) throw *error;
}

// A state in which the instance still holds the disk images: starting another instance then
// would put two machines on the same read-write images.
bool occupiesDisks(vz::VirtualMachineState state) {
  return state != vz::VirtualMachineState::stopped && state != vz::VirtualMachineState::error;
}

void forceStop(const std::shared_ptr<vz::VirtualMachine>& machine, vz::DispatchQueue& queue) {
  auto stopped = std::make_shared<Outcome>();
  auto done = stopped->get_future();
  queue.async([machine, completion = settle(stopped)] { machine->stop(completion); });
  await(std::move(done));
}

}  // namespace

std::shared_ptr<vz::VirtualMachine> VMManager::vm() const {
  std::lock_guard lock(mutex_);
  return vm_;
}

std::shared_ptr<vz::DispatchQueue> VMManager::vmQueue() {
  std::lock_guard lock(mutex_);
  if (!vmQueue_)
    vmQueue_ = std::make_shared<vz::DispatchQueue>("guestvm.vm." + std::to_string(handle_));
  return vmQueue_;
}

void VMManager::start() {
  auto queue = vmQueue();
  auto started = std::make_shared<Outcome>();
  auto done = started->get_future();
  // One task on the queue checks the current instance, replaces it and starts the new one, so
  // that two starts cannot both pass the check.
  queue->sync([&] {
    if (auto current = vm(); current && occupiesDisks(current->state())) {
      throw guestVMError(kErrorAlreadyRunning, "VM is already running");
    }
    auto machine = vz::VirtualMachine::make(configuration_, queue);
    machine->setDelegate(weak_from_this());
    {
      std::lock_guard lock(mutex_);
      vm_ = machine;
    }
    machine->start(settle(started));
  });
  await(std::move(done));
}

void VMManager::stop(bool graceful, long timeoutSeconds) {
  auto machine = vm();
  if (!machine) return;
  auto queue = vmQueue();
  if (!graceful) {
    forceStop(machine, *queue);
    return;
  }
  queue->sync([&] { machine->requestStop(); });
  // Timed on the monotonic clock, so that a change of the wall clock neither cuts the guest's
  // time short nor stretches it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (queue->sync([&] { return machine->state(); }) == vz::VirtualMachineState::stopped) return;
    std::this_thread::sleep_for(kStopPollInterval);
  }
  try {
    forceStop(machine, *queue);
  } catch (const vz::Error&) {
    // The guest had its time; whatever the forced stop reports, the machine is down.
  }
}

int32_t VMManager::stateCode() {
  auto machine = vm();
  if (!machine) return -1;
  const auto state = static_cast<long>(vmQueue()->sync([&] { return machine->state(); }));
  return state >= 0 && state < 10 ? static_cast<int32_t>(state) : -1;
}

void VMManager::setCrashCallback(std::function<void(const std::string&)> callback) {
  std::lock_guard lock(mutex_);
  crashCallback_ = std::move(callback);
}

void VMManager::notifyCrash(const std::string& reason) {
  std::function<void(const std::string&)> callback;
  {
    std::lock_guard lock(mutex_);
    callback = crashCallback_;
  }
  if (callback) callback(reason);
}

void VMManager::virtualMachineDidStopWithError(vz::VirtualMachine&, const vz::Error& error) {
  notifyCrash(error.description());
}

void VMManager::guestDidStop(vz::VirtualMachine&) {
  notifyCrash("guest_shutdown");
}

}  // namespace guestvm
