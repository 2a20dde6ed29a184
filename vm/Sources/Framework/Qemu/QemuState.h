// The machine state that a QMP run status stands for.
#pragma once

#include <string_view>

#include "vm/Sources/Framework/VirtualMachine.h"

namespace vz::qemu {

VirtualMachineState stateOfStatus(std::string_view status);

}  // namespace vz::qemu
