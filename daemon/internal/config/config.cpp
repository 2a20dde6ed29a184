/*
 * Settles the port and install folder once, in Load; addresses and paths are then computed from
 * those two fields on each call, so they follow a changed field.
 */
#include "daemon/internal/config/config.h"

#include <cstdlib>

#include "daemon/internal/decimal/decimal.h"
#include "daemon/internal/fsutil/fsutil.h"

namespace config {

std::string Config::Addr() const {
  return "127.0.0.1:" + std::to_string(Port);
}
std::string Config::BaseURL() const {
  return "http://" + Addr();
}
std::string Config::LogDir() const {
  return fsutil::join(InstallDir, "logs");
}
std::string Config::LogFile() const {
  return fsutil::join(LogDir(), "tabrelay.log");
}
std::string Config::PrevLogFile() const {
  return fsutil::join(LogDir(), "tabrelay.log.prev");
}
std::string Config::PidFile() const {
  return fsutil::join(InstallDir, "velto-tabrelay.pid");
}

std::int64_t resolvePort() {
  const char* value = std::getenv(kPortVariable);
  std::int64_t port = 0;
  // "0", "-5" and "80x" fall through to the default, while "70000" is accepted because no upper
  // port limit is checked here.
  if (value && decimal::parse(value, port) && port > 0) return port;
  return kDefaultPort;
}

Config Load(std::int64_t portFlag) {
  const char* home = std::getenv("HOME");
  Config cfg;
  cfg.InstallDir = fsutil::join(home ? home : "", ".velto-tabrelay");
  // Zero means not given, so an explicit --port 0 also falls back to the environment.
  cfg.Port = portFlag != 0 ? portFlag : resolvePort();
  return cfg;
}

}  // namespace config
