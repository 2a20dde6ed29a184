/*
 * Stores a pid as text and reads it back, checking only its form and range, not whether such a
 * process exists.
 */
#include "daemon/internal/daemonctl/pidfile.h"

#include <algorithm>
#include <string_view>

#include "daemon/internal/decimal/decimal.h"
#include "daemon/internal/fsutil/fsutil.h"

namespace daemonctl {

std::error_code WritePid(const std::string& path, pid_t pid) {
  return fsutil::writeFile(path, std::to_string(pid), 0644);
}

errors::Result<pid_t> ReadPid(const std::string& path) {
  std::string text;
  if (const auto ec = fsutil::readFile(path, text)) {
    return errors::make("open " + path + ": " + ec.message());
  }
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  std::string_view digits(text);
  // For " 42\n" this drops one character and the next line another. Blank text gives npos, which
  // min caps at the size, leaving digits empty.
  digits.remove_prefix(std::min(digits.size(), digits.find_first_not_of(kSpace)));
  digits.remove_suffix(digits.size() - (digits.find_last_not_of(kSpace) + 1));
  std::int64_t pid = 0;
  // The cast must not change the number: with a 32-bit pid_t, 4294967297 would turn into pid 1.
  // Zero and negative pids pass here.
  if (!decimal::parse(digits, pid) || pid != static_cast<pid_t>(pid)) {
    return errors::make("invalid pid in " + path + ": " + std::string(digits));
  }
  return static_cast<pid_t>(pid);
}

}  // namespace daemonctl
