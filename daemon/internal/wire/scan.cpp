#include "daemon/internal/wire/scan.h"

#include <boost/json/parse.hpp>
#include <cstdint>
#include <cstring>

namespace wire {
namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isHex(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Whether any of the eight bytes in `word` is '"', '\\' or a control character (below 0x20).
// Each test is the classic "has a zero byte" bit trick, exact as to whether any byte matches.
bool hasSpecialByte(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
  const auto hasZero = [](std::uint64_t x) { return (x - kOnes) & ~x & kHighs; };
  const std::uint64_t below20 = (word - kOnes * 0x20) & ~word & kHighs;
  return (hasZero(word ^ (kOnes * '"')) | hasZero(word ^ (kOnes * '\\')) | below20) != 0;
}

class Scanner {
 public:
  explicit Scanner(std::string_view text) : s_(text) {}

  void skipSpace() {
    while (pos_ < s_.size() && isSpace(s_[pos_])) ++pos_;
  }
  bool atEnd() const { return pos_ >= s_.size(); }
  bool peek(char c) const { return pos_ < s_.size() && s_[pos_] == c; }
  bool consume(char c) {
    if (!peek(c)) return false;
    ++pos_;
    return true;
  }
  std::size_t pos() const { return pos_; }

  bool string() {
    if (!consume('"')) return false;
    while (pos_ < s_.size()) {
      pos_ = plainRunEnd(pos_);
      if (pos_ >= s_.size()) return false;
      const char c = s_[pos_++];
      if (c == '"') return true;
      if (c != '\\') return false;  // a control character
      if (pos_ >= s_.size()) return false;
      const char e = s_[pos_++];
      if (e == 'u') {
        if (!escapedCharacter()) return false;
      } else if (!std::strchr("\"\\/bfnrt", e) || e == '\0') {
        return false;
      }
    }
    return false;
  }

  // Where the run of plain string bytes from `pos` ends: the first '"', '\\' or control
  // character, or the end. Such runs are the bulk of large values (Base64 images), so they are
  // skipped eight bytes at a time.
  std::size_t plainRunEnd(std::size_t pos) const {
    const char* p = s_.data() + pos;
    const char* end = s_.data() + s_.size();
    for (std::uint64_t word; end - p >= 8; p += 8) {
      std::memcpy(&word, p, 8);
      if (hasSpecialByte(word)) break;
    }
    while (p < end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20) ++p;
    return static_cast<std::size_t>(p - s_.data());
  }

  bool number() {
    consume('-');
    if (consume('0')) {
    } else if (pos_ < s_.size() && isDigit(s_[pos_])) {
      while (pos_ < s_.size() && isDigit(s_[pos_])) ++pos_;
    } else {
      return false;
    }
    if (consume('.')) {
      if (!digits()) return false;
    }
    if (consume('e') || consume('E')) {
      if (!consume('+')) consume('-');
      if (!digits()) return false;
    }
    return true;
  }

  bool literal(std::string_view word) {
    if (s_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  // One value of any kind; nesting is tracked on an explicit stack so that depth costs no
  // native stack.
  bool value() {
    std::vector<char> open;  // '{' or '[' for each container being scanned
    for (;;) {
      skipSpace();
      if (atEnd()) return false;
      const char c = s_[pos_];
      bool scalarDone = true;
      if (c == '{' || c == '[') {
        if (open.size() >= kMaxDepth) return false;
        ++pos_;
        skipSpace();
        if (consume(c == '{' ? '}' : ']')) {
        } else {
          open.push_back(c);
          if (c == '{' && !memberKey()) return false;
          scalarDone = false;
        }
      } else if (c == '"') {
        if (!string()) return false;
      } else if (c == '-' || isDigit(c)) {
        if (!number()) return false;
      } else if (!(literal("true") || literal("false") || literal("null"))) {
        return false;
      }
      if (!scalarDone) continue;
      // A value ended: close containers or move to the next element.
      for (;;) {
        if (open.empty()) return true;
        skipSpace();
        const char kind = open.back();
        if (consume(',')) {
          if (kind == '{' && !memberKey()) return false;
          break;
        }
        if (!consume(kind == '{' ? '}' : ']')) return false;
        open.pop_back();
      }
    }
  }

 private:
  // The code unit of four hex digits.
  bool hexUnit(unsigned& unit) {
    unit = 0;
    for (int i = 0; i < 4; ++i, ++pos_) {
      if (pos_ >= s_.size()) return false;
      const char c = s_[pos_];
      if (!isHex(c)) return false;
      unit = unit * 16 + static_cast<unsigned>(isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return true;
  }
  // The rest of a \u escape: one character, so a UTF-16 surrogate is valid only as the first
  // half of a pair directly followed by the escape of the second half.
  bool escapedCharacter() {
    unsigned unit;
    if (!hexUnit(unit)) return false;
    if (unit < 0xd800 || unit > 0xdfff) return true;
    if (unit > 0xdbff) return false;
    if (!consume('\\') || !consume('u') || !hexUnit(unit)) return false;
    return unit >= 0xdc00 && unit <= 0xdfff;
  }
  bool digits() {
    const std::size_t start = pos_;
    while (pos_ < s_.size() && isDigit(s_[pos_])) ++pos_;
    return pos_ > start;
  }
  bool memberKey() {
    skipSpace();
    if (!string()) return false;
    skipSpace();
    return consume(':');
  }

  std::string_view s_;
  std::size_t pos_ = 0;
};

}  // namespace

bool isValid(std::string_view text) {
  Scanner sc(text);
  if (!sc.value()) return false;
  sc.skipSpace();
  return sc.atEnd();
}

std::optional<std::vector<Member>> scanObject(std::string_view text) {
  Scanner sc(text);
  sc.skipSpace();
  if (!sc.consume('{')) return std::nullopt;
  std::vector<Member> members;
  sc.skipSpace();
  if (!sc.consume('}')) {
    for (;;) {
      sc.skipSpace();
      const std::size_t keyStart = sc.pos();
      if (!sc.string()) return std::nullopt;
      const auto rawKey = text.substr(keyStart, sc.pos() - keyStart);
      sc.skipSpace();
      if (!sc.consume(':')) return std::nullopt;
      sc.skipSpace();
      const std::size_t valueStart = sc.pos();
      if (!sc.value()) return std::nullopt;
      members.push_back({rawKey, text.substr(valueStart, sc.pos() - valueStart)});
      sc.skipSpace();
      if (sc.consume(',')) continue;
      if (sc.consume('}')) break;
      return std::nullopt;
    }
  }
  sc.skipSpace();
  if (!sc.atEnd()) return std::nullopt;
  return members;
}

std::optional<std::string> stringValue(std::string_view raw) {
  if (raw.size() < 2 || raw.front() != '"' || raw.back() != '"') return std::nullopt;
  const auto inner = raw.substr(1, raw.size() - 2);
  if (inner.find('\\') == std::string_view::npos) {
    Scanner sc(raw);
    if (!sc.string() || sc.pos() != raw.size()) return std::nullopt;
    return std::string(inner);
  }
  boost::json::parse_options options;
  options.allow_invalid_utf8 = true;
  boost::system::error_code ec;
  auto value = boost::json::parse(raw, ec, {}, options);
  if (ec || !value.is_string()) return std::nullopt;
  return std::string(value.get_string());
}

}  // namespace wire
