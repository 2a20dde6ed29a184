#include "daemon/cli/port_flag.h"

#include <cstdio>
#include <limits>
#include <optional>
#include <string_view>

#include "common/text/utf8.h"

namespace cli {
namespace {

constexpr char kUsage[] =
    "Usage of tabrelay:\n"
    "  -port int\n"
    "    \tport to listen on\n";

char lower(char c) {
  return static_cast<char>(c | 0x20);
}

// Underscores may only separate digits (or follow a base prefix).
bool underscoresOK(std::string_view s) {
  char saw = '^';
  size_t i = 0;
  bool hex = false;
  if (s.size() >= 2 && s[0] == '0' &&
      (lower(s[1]) == 'b' || lower(s[1]) == 'o' || lower(s[1]) == 'x')) {
    i = 2;
    saw = '0';
    hex = lower(s[1]) == 'x';
  }
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if ((c >= '0' && c <= '9') || (hex && lower(c) >= 'a' && lower(c) <= 'f')) {
      saw = '0';
    } else if (c == '_') {
      if (saw != '0') return false;
      saw = '_';
    } else {
      if (saw == '_') return false;
      saw = '!';
    }
  }
  return saw != '_';
}

enum class ParseError { None, Syntax, Range };

// Which integers parse: an optional "+" or "-", then digits in the base its prefix names ("0x"
// hexadecimal, "0b" binary, "0o" or just a leading "0" octal, either case; decimal otherwise).
// "_" may stand between two digits or after a prefix ("1_000", "0x_ff"), nowhere else. Anything
// else is a syntax error; a value outside the signed 64-bit range is a range error.
ParseError parseInteger(std::string_view s, std::int64_t& value) {
  if (s.empty()) return ParseError::Syntax;
  bool negative = false;
  if (s[0] == '+' || s[0] == '-') {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return ParseError::Syntax;
  const std::string_view unsignedText = s;
  unsigned base = 10;
  if (s[0] == '0') {
    base = 8;
    size_t prefix = 1;
    if (s.size() >= 3) {
      switch (lower(s[1])) {
        case 'b':
          base = 2, prefix = 2;
          break;
        case 'o':
          prefix = 2;
          break;
        case 'x':
          base = 16, prefix = 2;
          break;
        default:
          break;
      }
    }
    s.remove_prefix(prefix);
  }
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t n = 0;
  bool underscores = false;
  for (const char c : s) {
    unsigned digit;
    if (c == '_') {
      underscores = true;
      continue;
    } else if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (lower(c) >= 'a' && lower(c) <= 'z') {
      digit = static_cast<unsigned>(lower(c) - 'a' + 10);
    } else {
      return ParseError::Syntax;
    }
    if (digit >= base) return ParseError::Syntax;
    if (n > (kMax - digit) / base) return ParseError::Range;
    n = n * base + digit;
  }
  if (underscores && !underscoresOK(unsignedText)) return ParseError::Syntax;
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
  if (n > kLimit || (!negative && n == kLimit)) return ParseError::Range;
  value = negative ? static_cast<std::int64_t>(0 - n) : static_cast<std::int64_t>(n);
  return ParseError::None;
}

// A rejected value as its message shows it: in double quotes; '"' and '\\' after a backslash;
// BEL, BS, FF, LF, CR, TAB and VT as \a \b \f \n \r \t \v; printable ASCII and valid multi-byte
// characters as they are, but C1 controls as \u00XX; every other byte as \xXX.
std::string quote(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\a':
        out += "\\a";
        continue;
      case '\b':
        out += "\\b";
        continue;
      case '\f':
        out += "\\f";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\v':
        out += "\\v";
        continue;
      default:
        break;
    }
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
      continue;
    }
    // A valid multi-byte character is kept, except the C1 controls (U+0080 to U+009F), which
    // are written as \u00XX; other control characters and each byte of an ill-formed sequence
    // are written as \xXX.
    const utf8::Decoded decoded = utf8::decode(s, i);
    if (decoded.status == utf8::Status::Valid && decoded.codePoint >= 0x80 &&
        decoded.codePoint < 0xA0) {
      out += "\\u00";
      out += kHex[decoded.codePoint >> 4];
      out += kHex[decoded.codePoint & 0xf];
      i += decoded.length - 1;
    } else if (decoded.status == utf8::Status::Valid && decoded.length > 1) {
      out.append(s.substr(i, decoded.length));
      i += decoded.length - 1;
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    }
  }
  out += '"';
  return out;
}

std::string failure(const std::string& message) {
  return message + "\n" + kUsage;
}

}  // namespace

PortFlagResult parsePortFlag(const std::vector<std::string>& args) {
  PortFlagResult result;
  for (size_t i = 0; i < args.size();) {
    const std::string_view arg = args[i];
    if (arg.size() < 2 || arg[0] != '-') break;
    size_t dashes = 1;
    if (arg[1] == '-') {
      dashes = 2;
      if (arg.size() == 2) break;  // "--" ends the options
    }
    std::string_view name = arg.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      result.message = failure("bad flag syntax: " + std::string(arg));
      break;
    }
    ++i;
    std::optional<std::string_view> value;
    if (const size_t eq = name.find('='); eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    if (name != "port") {
      if (name == "h" || name == "help") {
        result.message = kUsage;
      } else {
        result.message = failure("flag provided but not defined: -" + std::string(name));
      }
      break;
    }
    if (!value && i < args.size()) value = args[i++];
    if (!value) {
      result.message = failure("flag needs an argument: -port");
      break;
    }
    // A rejected value leaves the port as it was.
    const auto error = parseInteger(*value, result.port);
    if (error != ParseError::None) {
      result.message =
          failure("invalid value " + quote(*value) + " for flag -port: " +
                  (error == ParseError::Syntax ? "parse error" : "value out of range"));
      break;
    }
  }
  return result;
}

std::int64_t portFlag(const std::vector<std::string>& args) {
  const auto result = parsePortFlag(args);
  std::fputs(result.message.c_str(), stderr);
  return result.port;
}

}  // namespace cli
