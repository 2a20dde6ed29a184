/*
 * Makes a uniquely named folder for one run and clears it, two levels deep, when the object goes.
 */
#include "vm/Sources/Framework/Qemu/PrivateFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "vm/Sources/Framework/Error.h"

namespace vz::qemu {

PrivateFolder::PrivateFolder() {
  const char* temporary = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  std::string pattern =
      std::string(temporary && *temporary ? temporary : "/tmp") + "/guestvm-XXXXXX";
  // mkdtemp writes the final name over the X characters, so it needs a writable buffer with its
  // own ending zero.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (::mkdtemp(name.data()) == nullptr) {
    throw posixError(errno, "Cannot make a private folder for QEMU in " + pattern + ": ");
  }
  path_ = name.data();
}

PrivateFolder::~PrivateFolder() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(path_, error)) {
    // is_directory follows symbolic links, so links are excluded here and only the link itself is
    // unlinked.
    if (entry.is_directory(error) && !entry.is_symlink(error)) {
      for (const auto& inner : std::filesystem::directory_iterator(entry.path(), error)) {
        ::rmdir(inner.path().c_str());
      }
      ::rmdir(entry.path().c_str());
    } else {
      ::unlink(entry.path().c_str());
    }
  }
  ::rmdir(path_.c_str());
}

std::string PrivateFolder::makeFolder(const std::string& name) {
  std::string path = path_ + "/" + name;
  // A folder that already exists is accepted, so asking twice for a name returns the same path.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    throw posixError(errno, "Cannot make the folder " + path + ": ");
  }
  return path;
}

}  // namespace vz::qemu
