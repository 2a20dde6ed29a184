/*
 * Translates the run status string that QEMU reports into the framework's machine state, through a
 * fixed table searched from the top. A status the table lacks counts as an error.
 */
#include "vm/Sources/Framework/Qemu/QemuState.h"

#include <utility>

namespace vz::qemu {

VirtualMachineState stateOfStatus(std::string_view status) {
  static constexpr std::pair<std::string_view, VirtualMachineState> kStates[] = {
      {"running", VirtualMachineState::running},
      {"paused", VirtualMachineState::paused},
      {"suspended", VirtualMachineState::paused},
      {"debug", VirtualMachineState::paused},
      {"prelaunch", VirtualMachineState::starting},
      {"inmigrate", VirtualMachineState::restoring},
      {"restore-vm", VirtualMachineState::restoring},
      {"finish-migrate", VirtualMachineState::saving},
      {"save-vm", VirtualMachineState::saving},
      {"postmigrate", VirtualMachineState::paused},
      {"shutdown", VirtualMachineState::stopping},
      {"internal-error", VirtualMachineState::error},
      {"io-error", VirtualMachineState::error},
      {"guest-panicked", VirtualMachineState::error},
      {"watchdog", VirtualMachineState::paused},
      {"colo", VirtualMachineState::running},
  };
  // The match is exact and case-sensitive: "save-vm" gives saving, while "Running" or an empty
  // string matches no row and falls through to the error state.
  for (const auto& [name, state] : kStates) {
    if (name == status) return state;
  }
  return VirtualMachineState::error;
}

}  // namespace vz::qemu
