// Sharing further host folders with a running guest.
#include "vm/Sources/GuestVM/GuestVMError.h"
#include "vm/Sources/GuestVM/VMManager.h"

namespace guestvm {

void VMManager::mountDirectory(const std::string& name, const std::string& hostPath,
                               bool readOnly) {
  auto machine = vm();
  if (!machine) throw guestVMError(kErrorNotStarted, "mountDirectory: VM not started");
  vmQueue()->sync([&] {
    sharedDirs_[name] = vz::SharedDirectory{hostPath, readOnly};
    const auto devices = machine->directorySharingDevices();
    if (devices.empty()) return;
    // The whole map goes in, so earlier folders stay visible next to the new one.
    if (auto fileSystem = std::dynamic_pointer_cast<vz::VirtioFileSystemDevice>(devices.front())) {
      fileSystem->setShare(vz::MultipleDirectoryShare{sharedDirs_});
    }
  });
}

}  // namespace guestvm
