// The QEMU command line of a machine configuration (MAPPING.md gives each step).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vm/Sources/Framework/Configuration.h"
#include "vm/Sources/Framework/Qemu/QemuAccelerator.h"
#include "vm/Sources/Framework/Qemu/QemuHost.h"

namespace vz::qemu {

// What the command line refers to besides the configuration.
struct MachineFiles {
  int monitorDescriptor = -1;               // QEMU's descriptor of the QMP listening socket
  std::vector<int> consoleDescriptors;      // QEMU's descriptor per console port, -1: none
  std::vector<std::string> stagingFolders;  // one per file-system device, in order
  std::optional<uint32_t> guestCid;         // with a host vsock device only
};

// The identifier's 16 bytes (the end of its data form) as UUID text.
std::string uuidText(const GenericMachineIdentifier& identifier);

// QEMU starts with its processors stopped (-S), so that the monitor sees every run status change
// from their first instruction on.
std::vector<std::string> commandLine(const VirtualMachineConfiguration& configuration,
                                     const Host& host, Accelerator accelerator,
                                     const MachineFiles& files);

// The id of the first network device, on which guest ports are forwarded.
inline constexpr const char* kNetworkId = "net0";
// The ids of the disk drives: this prefix and their index.
inline constexpr std::string_view kDiskIdPrefix = "disk";

}  // namespace vz::qemu
