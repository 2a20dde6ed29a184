// EFI variable stores for the QEMU backend: a store is a copy of the firmware's variable
// template, used by the firmware as a writable flash image of exactly the template's size.
#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "vm/Sources/Framework/Backends.h"
#include "vm/Sources/Framework/Error.h"
#include "vm/Sources/Framework/Qemu/QemuHost.h"

namespace vz::qemu {
namespace {

std::string firmwareTemplate(const std::string& path) {
  const Host host = probeHost();
  if (!host.firmwareFound) {
    throw Error(kErrorDomain, kErrorInternal,
                "Failed to create the EFI variable store at " + path +
                    ": the EFI firmware was not found (install the ovmf package)");
  }
  return host.firmwareVars;
}

}  // namespace

void writeVariableStore(const std::string& path) {
  const std::string source = firmwareTemplate(path);
  std::error_code error;
  std::filesystem::copy_file(source, path, std::filesystem::copy_options::overwrite_existing,
                             error);
  if (error) {
    throw Error(kErrorDomain, kErrorInternal,
                "Failed to create the EFI variable store at " + path + ": " + error.message());
  }
  std::filesystem::permissions(
      path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, error);
}

void checkVariableStore(const std::string& path) {
  const Host host = probeHost();
  struct stat store;
  struct stat model;
  // Without the firmware nothing can be checked; starting the machine reports that.
  if (!host.firmwareFound || ::stat(host.firmwareVars.c_str(), &model) != 0) return;
  if (::stat(path.c_str(), &store) != 0 || !S_ISREG(store.st_mode)) {
    throw Error(kErrorDomain, kErrorInvalidVirtualMachineConfiguration,
                "The EFI variable store at " + path + " is not a regular file.");
  }
  if (store.st_size != model.st_size) {
    throw Error(kErrorDomain, kErrorInvalidVirtualMachineConfiguration,
                "The EFI variable store at " + path + " has " + std::to_string(store.st_size) +
                    " bytes; the firmware's variable stores have " + std::to_string(model.st_size) +
                    ".");
  }
}

}  // namespace vz::qemu
