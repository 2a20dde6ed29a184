// The daemon's two log files: rotation before each start, and the logs command.
#include <stdio.h>
#include <unistd.h>

#include <cstdint>
#include <string_view>

#include "daemon/cli/commands.h"
#include "daemon/internal/decimal/decimal.h"
#include "daemon/internal/fsutil/fsutil.h"

namespace cli {

void rotateLog(const config::Config& cfg) {
  const auto current = cfg.LogFile();
  if (::access(current.c_str(), F_OK) == 0) ::rename(current.c_str(), cfg.PrevLogFile().c_str());
}

int cmdLogs(const std::vector<std::string>& args) {
  const auto cfg = config::Load(0);
  auto path = cfg.LogFile();
  std::int64_t count = 100;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-n" && i + 1 < args.size()) {
      decimal::parse(args[++i], count);  // a count that does not parse is skipped
    } else if (args[i] == "--prev") {
      path = cfg.PrevLogFile();
    }
  }

  std::string text;
  if (fsutil::readFile(path, text)) {
    ::fprintf(stderr, "no logs at %s\n", path.c_str());
    return 0;
  }
  std::string_view rest(text);
  while (rest.ends_with('\n')) rest.remove_suffix(1);
  // The last count lines start after the count-th newline from the end, or at the beginning
  // when there are no more; a count of 0 or less keeps nothing.
  size_t start = rest.size();
  if (count > 0) {
    size_t pos = rest.size();
    for (std::int64_t k = 0; k < count; ++k) {
      const size_t newline = pos == 0 ? std::string_view::npos : rest.rfind('\n', pos - 1);
      if (newline == std::string_view::npos) {
        start = 0;
        break;
      }
      start = newline + 1;
      pos = newline;
    }
  }
  const std::string tail = std::string(rest.substr(start)) + "\n";
  ::fwrite(tail.data(), 1, tail.size(), stdout);
  return 0;
}

}  // namespace cli
