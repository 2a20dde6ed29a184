/*
 * Every path is built from the caller's folder, so machines given different folders share no
 * files.
 */
#include "vm/test/TestSupport.h"

namespace guestvm_test {

boost::json::object machineOptions(const TempDir& dir) {
  // Writes 1,048,576 zero bytes, so the image has a size but no content.
  writeFile(dir.file("rootfs.img"), std::string(1 << 20, '\0'));
  return {
      {"bundlePath", dir.str()},
      {"rootfsImg", dir.file("rootfs.img")},
      {"sessiondataImg", dir.file("sessiondata.img")},
      {"efiVars", dir.file("efi-vars.fd")},
      {"machineIdentifier", dir.file("machine-id")},
      {"cpus", 1},
      {"memoryGB", 1},
      {"fsShares", boost::json::array{}},
  };
}

}  // namespace guestvm_test
