// The two implementations of the virtualization layer and the choice between them: the
// simulation when a simulated guest is described in the environment, QEMU otherwise.
#pragma once

#include <memory>
#include <string>

#include "vm/Sources/Framework/Configuration.h"
#include "vm/Sources/Framework/DispatchQueue.h"
#include "vm/Sources/Framework/VirtualMachine.h"

namespace vz {

// True when GUESTVM_SIM_GUEST is set (even to an empty text).
bool usesSimulation();

namespace sim {
std::shared_ptr<VirtualMachine> makeMachine(const VirtualMachineConfiguration& configuration,
                                            std::shared_ptr<DispatchQueue> queue);
// Writes a new simulated variable store to `path`; throws when it cannot.
void writeVariableStore(const std::string& path);
}  // namespace sim

namespace qemu {
bool isSupported();
std::shared_ptr<VirtualMachine> makeMachine(const VirtualMachineConfiguration& configuration,
                                            std::shared_ptr<DispatchQueue> queue);
// Copies the firmware's variable template to `path`; throws when it cannot.
void writeVariableStore(const std::string& path);
// Throws when the file at `path` cannot be the firmware's variable store.
void checkVariableStore(const std::string& path);
}  // namespace qemu

}  // namespace vz
