// What the simulated guest does, read from the JSON in the environment variable
// GUESTVM_SIM_GUEST (documented in GUEST_SIM.md).
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace vz::sim {

inline constexpr const char* kGuestEnvironmentVariable = "GUESTVM_SIM_GUEST";

enum class PortService { echo, vmfs };
enum class StopRequestHandling { honor, ignore, refuse };

struct GuestDescription {
  std::chrono::milliseconds bootTime{50};
  std::optional<std::string> startError;
  std::map<uint32_t, PortService> ports;
  StopRequestHandling stopRequest = StopRequestHandling::honor;
  std::chrono::milliseconds stopDelay{50};
  std::string stopRequestError = "The guest refused the stop request.";
  std::optional<std::string> forcedStopError;
  std::optional<std::chrono::milliseconds> shutdownAfter;
  std::optional<std::chrono::milliseconds> crashAfter;
  std::string crashError = "The virtual machine stopped unexpectedly.";

  // Throws std::invalid_argument naming the bad key.
  static GuestDescription parse(const std::string& json);
  // From the environment variable, or the defaults when it is unset or empty.
  static GuestDescription fromEnvironment();
};

}  // namespace vz::sim
