// The entry points of the layer that depend on the implementation in use.
#include "vm/Sources/Framework/Backends.h"

#include <cstdlib>

#include "vm/Sources/Framework/Simulation/GuestDescription.h"

namespace vz {

// The environment is read at each call, so the choice is not remembered and a change between two
// calls switches the implementation.
bool usesSimulation() {
  return std::getenv(sim::kGuestEnvironmentVariable) != nullptr;
}

// With a simulated guest the host is not probed at all.
bool VirtualMachine::isSupported() {
  return usesSimulation() || qemu::isSupported();
}

std::shared_ptr<VirtualMachine> VirtualMachine::make(
    const VirtualMachineConfiguration& configuration, std::shared_ptr<DispatchQueue> queue) {
  return usesSimulation() ? sim::makeMachine(configuration, std::move(queue))
                          : qemu::makeMachine(configuration, std::move(queue));
}

std::shared_ptr<EFIVariableStore> EFIVariableStore::open(const std::string& path) {
  // A bad file is reported here under QEMU, before the object exists; the simulation accepts the
  // path as it is.
  if (!usesSimulation()) qemu::checkVariableStore(path);
  return std::shared_ptr<EFIVariableStore>(new EFIVariableStore(path));
}

std::shared_ptr<EFIVariableStore> EFIVariableStore::create(const std::string& path) {
  // Writing comes first, so a failed write throws and no store object is returned.
  if (usesSimulation()) {
    sim::writeVariableStore(path);
  } else {
    qemu::writeVariableStore(path);
  }
  return std::shared_ptr<EFIVariableStore>(new EFIVariableStore(path));
}

}  // namespace vz
