// The daemon's configuration: its port and install folder, and every path derived from them.
// There is no configuration file; the port comes from the command line, the environment
// variable VELTO_TABRELAY_PORT or the default.
#pragma once

#include <cstdint>
#include <string>

namespace config {

inline constexpr std::int64_t kDefaultPort = 17680;
inline constexpr const char* kPortVariable = "VELTO_TABRELAY_PORT";

// A plain value record. Port is signed and unchecked: a value outside 1..65535 is only
// refused when the server tries to listen on it.
struct Config {
  std::int64_t Port = kDefaultPort;
  std::string InstallDir;  // $HOME/.velto-tabrelay

  std::string Addr() const;         // "127.0.0.1:<port>", the listen address
  std::string BaseURL() const;      // "http://127.0.0.1:<port>"
  std::string LogDir() const;       // <install>/logs
  std::string LogFile() const;      // <install>/logs/tabrelay.log
  std::string PrevLogFile() const;  // <install>/logs/tabrelay.log.prev
  std::string PidFile() const;      // <install>/velto-tabrelay.pid
};

// Builds the configuration. `portFlag` is the --port value, 0 when it was not given; any other
// value (negative ones included) wins over the environment and the default. The install folder
// and the paths below it are joined and cleaned by fsutil::join; without a home folder (HOME
// unset or empty) the install folder is relative to the working folder.
Config Load(std::int64_t portFlag);

// VELTO_TABRELAY_PORT when it holds a decimal integer above 0 (an optional "+" or "-", then
// ASCII digits and nothing else, within 64 bits), otherwise 17680.
std::int64_t resolvePort();

}  // namespace config
