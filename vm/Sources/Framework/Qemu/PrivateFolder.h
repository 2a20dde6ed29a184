// A folder only this user can enter (0700), for one QEMU run: its monitor socket, its error log
// and the staging folders of its shared file systems. Removed with the object; folders are only
// ever removed when empty, so nothing a share shows can be deleted through them.
#pragma once

#include <string>

namespace vz::qemu {

class PrivateFolder {
 public:
  // Throws vz::Error when the folder cannot be made.
  PrivateFolder();
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  const std::string& path() const { return path_; }
  // Makes the folder `name` inside and returns its path.
  std::string makeFolder(const std::string& name);

 private:
  std::string path_;
};

}  // namespace vz::qemu
