#include "vm/test/TestSupport.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace guestvm_test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "guestvm-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

boost::json::object machineOptions(const TempDir& dir) {
  writeFile(dir.file("rootfs.img"), std::string(1 << 20, '\0'));
  return {
      {"bundlePath", dir.path()},
      {"rootfsImg", dir.file("rootfs.img")},
      {"sessiondataImg", dir.file("sessiondata.img")},
      {"efiVars", dir.file("efi-vars.fd")},
      {"machineIdentifier", dir.file("machine-id")},
      {"cpus", 1},
      {"memoryGB", 1},
      {"fsShares", boost::json::array{}},
  };
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

bool fileExists(const std::string& path) {
  return std::filesystem::exists(path);
}

}  // namespace guestvm_test
