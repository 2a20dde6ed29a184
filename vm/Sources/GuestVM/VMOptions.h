// The VM options document: the JSON that describes one machine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace guestvm {

struct FSShare {
  std::string tag;
  std::string hostPath;
  bool readOnly = false;
};

struct VMOptions {
  std::string bundlePath;
  std::string rootfsImg;
  std::string sessiondataImg;
  std::string efiVars;
  std::string machineIdentifier;
  int64_t cpus = 0;
  int64_t memoryGB = 0;
  std::vector<FSShare> fsShares;
  std::optional<std::string> consoleLogPath;
  std::optional<std::string> kernelConsoleLogPath;

  // Throws a "GuestVM" error whose description names the key and the problem.
  static VMOptions decode(std::string_view json);
};

// Largest memoryGB whose byte count fits in 64 bits.
inline constexpr int64_t kMaxMemoryGB = (int64_t{1} << 34) - 1;

}  // namespace guestvm
