#include "daemon/internal/config/config.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace config {
namespace {

// Joins like Go's filepath.Join: an empty first element disappears and the result is cleaned.
std::string join(std::string_view dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  auto joined = (std::filesystem::path(dir) / name).lexically_normal().string();
  while (joined.size() > 1 && joined.back() == '/') joined.pop_back();
  return joined;
}

// A decimal integer with an optional sign and nothing else, as Go's strconv.Atoi accepts it.
bool parseInteger(std::string_view text, std::int64_t& out) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return false;
  }
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::string Config::Addr() const { return "127.0.0.1:" + std::to_string(Port); }
std::string Config::BaseURL() const { return "http://" + Addr(); }
std::string Config::LogDir() const { return join(InstallDir, "logs"); }
std::string Config::LogFile() const { return join(LogDir(), "tabrelay.log"); }
std::string Config::PrevLogFile() const { return join(LogDir(), "tabrelay.log.prev"); }
std::string Config::PidFile() const { return join(InstallDir, "velto-tabrelay.pid"); }

std::int64_t resolvePort() {
  const char* value = std::getenv(kPortVariable);
  std::int64_t port = 0;
  if (value && parseInteger(value, port) && port > 0) return port;
  return kDefaultPort;
}

Config Load(std::int64_t portFlag) {
  const char* home = std::getenv("HOME");
  Config cfg;
  cfg.InstallDir = join(home ? home : "", ".velto-tabrelay");
  cfg.Port = portFlag != 0 ? portFlag : resolvePort();
  return cfg;
}

}  // namespace config
