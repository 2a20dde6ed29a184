/*
 * Builds a GuestDescription from JSON text, starting from the struct's default values and
 * overwriting a field for each key present. fromEnvironment picks the text and passes it to parse,
 * which chooses a typed reader by key name. A wrong type, range or word ends the parse with
 * std::invalid_argument, so a caller gets a complete description or none. The readers share one
 * helper that puts the variable and the key in front of the problem.
 */
#include "vm/Sources/Framework/Simulation/GuestDescription.h"

#include <boost/json.hpp>
#include <cstdlib>
#include <stdexcept>

namespace vz::sim {
namespace {

namespace json = boost::json;

std::invalid_argument bad(const std::string& key, const std::string& problem) {
  return std::invalid_argument(std::string(kGuestEnvironmentVariable) + ": \"" + key + "\" " +
                               problem);
}

// Fractions are accepted and cut towards zero, so 1.9 gives 1 ms, while -0.5 is refused because
// the sign is tested before the cast.
std::chrono::milliseconds milliseconds(const json::value& value, const std::string& key) {
  if (!value.is_number()) throw bad(key, "must be a number of milliseconds");
  const double ms = value.to_number<double>();
  if (ms < 0) throw bad(key, "must not be negative");
  return std::chrono::milliseconds(static_cast<long long>(ms));
}

std::string text(const json::value& value, const std::string& key) {
  if (!value.is_string()) throw bad(key, "must be a string");
  return std::string(value.get_string());
}

std::map<uint32_t, PortService> portServices(const json::value& value) {
  if (!value.is_object()) throw bad("ports", "must be an object");
  std::map<uint32_t, PortService> result;
  for (const auto& [name, service] : value.get_object()) {
    const std::string port(name);
    char* end = nullptr;
    const unsigned long number = std::strtoul(port.c_str(), &end, 10);
    // After strtoul, end points at the first character it did not use, so "80x" is refused at the
    // x. An empty key needs its own test, since it would otherwise read as port 0. The range test
    // comes before the narrowing cast, which would turn 4294967296 into 0.
    if (port.empty() || *end != '\0' || number > UINT32_MAX) {
      throw bad("ports", "has a key that is not a port number: " + port);
    }
    const std::string kind = text(service, "ports." + port);
    if (kind == "echo") {
      // Ports are keyed by number, so "7" and "07" fill the same entry and the later one wins.
      result[static_cast<uint32_t>(number)] = PortService::echo;
    } else if (kind == "vmfs") {
      result[static_cast<uint32_t>(number)] = PortService::vmfs;
    } else {
      throw bad("ports." + port, "must be \"echo\" or \"vmfs\"");
    }
  }
  return result;
}

}  // namespace

GuestDescription GuestDescription::parse(const std::string& description) {
  // The error-code overload keeps the parser from throwing its own exception type, so malformed
  // text is reported as std::invalid_argument like a bad key.
  boost::system::error_code ec;
  const json::value document = json::parse(description, ec);
  if (ec || !document.is_object()) {
    throw std::invalid_argument(std::string(kGuestEnvironmentVariable) + ": not a JSON object");
  }
  GuestDescription guest;
  for (const auto& [name, value] : document.get_object()) {
    const std::string key(name);
    if (key == "bootMs") {
      guest.bootTime = milliseconds(value, key);
    } else if (key == "startError") {
      guest.startError = text(value, key);
    } else if (key == "ports") {
      guest.ports = portServices(value);
    } else if (key == "stopRequest") {
      const std::string handling = text(value, key);
      if (handling == "honor") {
        guest.stopRequest = StopRequestHandling::honor;
      } else if (handling == "ignore") {
        guest.stopRequest = StopRequestHandling::ignore;
      } else if (handling == "refuse") {
        guest.stopRequest = StopRequestHandling::refuse;
      } else {
        throw bad(key, "must be \"honor\", \"ignore\" or \"refuse\"");
      }
    } else if (key == "stopDelayMs") {
      guest.stopDelay = milliseconds(value, key);
    } else if (key == "stopRequestError") {
      guest.stopRequestError = text(value, key);
    } else if (key == "forcedStopError") {
      guest.forcedStopError = text(value, key);
    } else if (key == "shutdownAfterMs") {
      guest.shutdownAfter = milliseconds(value, key);
    } else if (key == "crashAfterMs") {
      guest.crashAfter = milliseconds(value, key);
    } else if (key == "crashError") {
      guest.crashError = text(value, key);
    } else {
      // A misspelt key stops the parse instead of quietly leaving a default in force.
      throw bad(key, "is not a known key");
    }
  }
  return guest;
}

GuestDescription GuestDescription::fromEnvironment() {
  const char* value = std::getenv(kGuestEnvironmentVariable);
  // An empty value has to be caught here, because parse would reject it as not being JSON.
  if (value == nullptr || *value == '\0') return GuestDescription{};
  return parse(value);
}

}  // namespace vz::sim
