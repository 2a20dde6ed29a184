// Feeds arbitrary argument lists (the input split at NUL bytes) to the --port option parser: no
// crash, and a plain decimal value is read exactly as std::from_chars reads it.
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "daemon/cli/port_flag.h"

namespace {

// The value of "-port=V" or "--port=V" when V is an optional "-" and digits without a leading
// zero; otherwise empty.
std::string_view plainDecimalValue(std::string_view arg) {
  for (std::string_view prefix : {"-port=", "--port="}) {
    if (arg.substr(0, prefix.size()) != prefix) continue;
    const auto value = arg.substr(prefix.size());
    const auto digits = value.substr(value.substr(0, 1) == "-" ? 1 : 0);
    if (digits.empty() || (digits[0] == '0' && digits.size() > 1)) return {};
    if (digits.find_first_not_of("0123456789") != std::string_view::npos) return {};
    return value;
  }
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args;
  for (std::size_t start = 0; start <= text.size();) {
    const auto end = std::min(text.find('\0', start), text.size());
    args.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  const auto result = cli::parsePortFlag(args);

  if (args.size() == 1) {
    if (const auto value = plainDecimalValue(args[0]); !value.empty()) {
      std::int64_t expected = 0;
      const auto [end, error] =
          std::from_chars(value.data(), value.data() + value.size(), expected);
      const bool parsed = error == std::errc{} && end == value.data() + value.size();
      if (parsed != result.message.empty()) std::abort();
      if (result.port != (parsed ? expected : 0)) std::abort();
    }
  }
  return 0;
}
