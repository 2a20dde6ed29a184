// The simulated file-backed configuration objects and the validation, with the host's own
// processor count and physical memory as limits.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string_view>

#include "common/posix/write_all.h"
#include "vm/Sources/Framework/Backends.h"
#include "vm/Sources/Framework/Configuration.h"
#include "vm/Sources/Framework/Error.h"

namespace vz {
namespace {

// The first bytes of a variable store file, so that one can be recognised.
constexpr std::string_view kVariableStoreHeader = "GUESTVM-EFI-VARIABLE-STORE\n";
// Full length of a new store file, header included.
constexpr off_t kVariableStoreSize = 128 * 1024;
// Data form of a machine identifier: this prefix and 16 random bytes.
constexpr std::string_view kIdentifierPrefix = "GUESTVM-MACHINE-ID:";
constexpr size_t kIdentifierRandomBytes = 16;
constexpr uint64_t kMiB = 1ull << 20;

Error invalidConfiguration(const std::string& problem) {
  return Error(kErrorDomain, kErrorInvalidVirtualMachineConfiguration,
               "Invalid virtual machine configuration. " + problem);
}

}  // namespace

// An existing file at the path is emptied first. The header is written at the start, then
// ftruncate extends the file, and the part after the header reads as zeros.
void sim::writeVariableStore(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int err = errno;
    throw Error(kErrorDomain, kErrorInternal,
                "Failed to create the EFI variable store at " + path + ": " + std::strerror(err));
  }
  const bool written =
      posix::writeAll(fd, kVariableStoreHeader) && ::ftruncate(fd, kVariableStoreSize) == 0;
  // Saved before close, which may change errno.
  const int err = errno;
  ::close(fd);
  if (!written) {
    throw Error(kErrorDomain, kErrorInternal,
                "Failed to write the EFI variable store at " + path + ": " + std::strerror(err));
  }
}

GenericMachineIdentifier GenericMachineIdentifier::make() {
  std::random_device random;
  std::string data(kIdentifierPrefix);
  // Each call yields a wider number, of which the cast keeps the low 8 bits, so 16 calls give 16
  // bytes.
  for (size_t i = 0; i < kIdentifierRandomBytes; ++i) data.push_back(static_cast<char>(random()));
  return GenericMachineIdentifier(std::move(data));
}

// Accepts exactly the form that make produces: 19 prefix bytes and 16 random ones, 35 in all. The
// random part may hold any byte value, zero included, so it is not examined.
std::optional<GenericMachineIdentifier> GenericMachineIdentifier::fromData(
    const std::string& data) {
  if (data.size() != kIdentifierPrefix.size() + kIdentifierRandomBytes ||
      !data.starts_with(kIdentifierPrefix)) {
    return std::nullopt;
  }
  return GenericMachineIdentifier(data);
}

DiskImageStorageDeviceAttachment::DiskImageStorageDeviceAttachment(const std::string& path,
                                                                   bool readOnly)
    : path_(path), readOnly_(readOnly) {
  // The image is opened just to find out whether the wanted access is possible. The descriptor is
  // closed again and only the path and the mode are kept, so a read-only attachment works on a
  // file the process may not write.
  const int fd = ::open(path.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    throw Error(kErrorDomain, kErrorInvalidDiskImage,
                "The disk image at " + path + " cannot be opened " +
                    (readOnly ? "for reading" : "for reading and writing") + ": " +
                    std::strerror(err));
  }
  ::close(fd);
}

uint64_t VirtualMachineConfiguration::minimumAllowedCPUCount() {
  return 1;
}

uint64_t VirtualMachineConfiguration::maximumAllowedCPUCount() {
  const long count = ::sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf returns -1 on failure. Falling back to 1 keeps the maximum from dropping below the
  // minimum.
  return count > 0 ? static_cast<uint64_t>(count) : 1;
}

uint64_t VirtualMachineConfiguration::minimumAllowedMemorySize() {
  return 128 * kMiB;
}

uint64_t VirtualMachineConfiguration::maximumAllowedMemorySize() {
  const uint64_t bytes = static_cast<uint64_t>(::sysconf(_SC_PHYS_PAGES)) *
                         static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  // Rounded down to a whole MiB so that the limit itself passes the multiple-of-1-MB test in
  // validate. For example, 8,000,000,000 bytes become 7629 MiB.
  return bytes / kMiB * kMiB;
}

// Throws on the first rule broken, in the order below, so a configuration with several problems
// reports one at a time. Returning normally means that every check passed.
void VirtualMachineConfiguration::validate() const {
  if (cpuCount < minimumAllowedCPUCount()) {
    throw invalidConfiguration("The number of CPUs must be at least " +
                               std::to_string(minimumAllowedCPUCount()) + ".");
  }
  if (cpuCount > maximumAllowedCPUCount()) {
    throw invalidConfiguration("The number of CPUs must not exceed " +
                               std::to_string(maximumAllowedCPUCount()) + ".");
  }
  if (memorySize < minimumAllowedMemorySize()) {
    throw invalidConfiguration("The memory size must be at least " +
                               std::to_string(minimumAllowedMemorySize() / kMiB) + " MB.");
  }
  if (memorySize > maximumAllowedMemorySize()) {
    throw invalidConfiguration("The memory size must not exceed " +
                               std::to_string(maximumAllowedMemorySize() / kMiB) + " MB.");
  }
  // The limits alone do not ensure this: 128 MiB plus one byte is above the minimum but is refused
  // here.
  if (memorySize % kMiB != 0) {
    throw invalidConfiguration("The memory size must be a multiple of 1 MB.");
  }
  // The pointer is tested before its member is read, so a missing boot loader and a missing store
  // give the same error.
  if (!bootLoader || !bootLoader->variableStore) {
    throw invalidConfiguration("An EFI boot loader with a variable store is required.");
  }
  if (!platform || !platform->machineIdentifier) {
    throw invalidConfiguration("A generic platform with a machine identifier is required.");
  }
  for (const auto& storage : storageDevices) {
    if (!storage.attachment) throw invalidConfiguration("A storage device has no attachment.");
  }
  // Having no socket device at all is valid.
  if (socketDevices.size() > 1) {
    throw invalidConfiguration("Only one socket device is supported.");
  }
  // The simulated guest uses the port name in the line it writes to the console at boot.
  for (const auto& console : consoleDevices) {
    for (const auto& port : console.ports) {
      if (port.name.empty()) throw invalidConfiguration("A console port has no name.");
    }
  }
}

}  // namespace vz
