// What this host offers the QEMU backend: the emulator, the EFI firmware, hardware
// acceleration and host-side guest sockets. Probed at each use, so a changed PATH counts.
#pragma once

#include <string>

namespace vz::qemu {

struct Host {
  std::string emulator;      // qemu-system-<architecture> found on PATH, empty when none
  std::string machineType;   // "q35" on x86-64, "virt" on ARM
  std::string firmwareCode;  // the firmware image, read-only
  std::string firmwareVars;  // the template of a variable store
  bool firmwareFound = false;
  bool kvmDevice = false;   // /dev/kvm opens
  bool vhostVsock = false;  // /dev/vhost-vsock opens
};

Host probeHost();

}  // namespace vz::qemu
