/*
 * Matches the machine name from uname against a table, then looks for that row's emulator on PATH
 * and tests its firmware files and two device nodes. Whatever is missing raises no error: it stays
 * an empty string or a false flag in the returned Host, which callers check before launching.
 */
#include "vm/Sources/Framework/Qemu/QemuHost.h"

#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "vm/Sources/Framework/Backends.h"

namespace vz::qemu {
namespace {

struct Architecture {
  std::string_view machine;  // as uname reports it
  const char* emulator;
  const char* machineType;
  const char* firmwareCode;  // from Debian's ovmf (x86-64) and qemu-efi-aarch64 (ARM)
  const char* firmwareVars;
};

constexpr Architecture kArchitectures[] = {
    {"x86_64", "qemu-system-x86_64", "q35", "/usr/share/OVMF/OVMF_CODE_4M.fd",
     "/usr/share/OVMF/OVMF_VARS_4M.fd"},
    {"aarch64", "qemu-system-aarch64", "virt", "/usr/share/AAVMF/AAVMF_CODE.fd",
     "/usr/share/AAVMF/AAVMF_VARS.fd"},
};

// Folders are tried left to right: with PATH "/a:/b", /a/name wins over /b/name. An unset PATH or
// no match gives "".
std::string findOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view folders = path ? path : "";
  while (!folders.empty()) {
    const size_t end = folders.find(':');
    const std::string_view folder = folders.substr(0, end);
    // After the last folder end is npos, and npos + 1 would wrap to 0 and repeat that folder
    // forever.
    folders = end == std::string_view::npos ? std::string_view() : folders.substr(end + 1);
    if (folder.empty()) continue;
    std::string candidate = std::string(folder) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// A real open also fails when the node exists but this user lacks permission.
bool opensReadWrite(const char* path) {
  const int fd = ::open(path, O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace

Host probeHost() {
  Host host;
  struct utsname name;
  if (::uname(&name) != 0) return host;
  for (const Architecture& architecture : kArchitectures) {
    if (architecture.machine != name.machine) continue;
    host.emulator = findOnPath(architecture.emulator);
    host.machineType = architecture.machineType;
    host.firmwareCode = architecture.firmwareCode;
    host.firmwareVars = architecture.firmwareVars;
    // The paths stay set even when unreadable, so that launchQemu can name the firmware in its
    // error.
    host.firmwareFound = ::access(host.firmwareCode.c_str(), R_OK) == 0 &&
                         ::access(host.firmwareVars.c_str(), R_OK) == 0;
  }
  host.kvmDevice = opensReadWrite("/dev/kvm");
  host.vhostVsock = opensReadWrite("/dev/vhost-vsock");
  return host;
}

bool isSupported() {
  const Host host = probeHost();
  return !host.emulator.empty() && host.firmwareFound;
}

}  // namespace vz::qemu
