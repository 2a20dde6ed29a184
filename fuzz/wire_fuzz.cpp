// Differential fuzzing of the extension message decoding against Boost.JSON. Whenever either
// accepts a message (or the payload inside it), both must: the string fields must hold what
// Boost.JSON decoded, and each raw field must be a span of the input that reads back as the
// very value Boost.JSON found under its key.
#include <algorithm>
#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>
#include <boost/json/value_stack.hpp>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "daemon/internal/wire/scan.h"
#include "daemon/internal/wire/wire.h"

namespace {

namespace json = boost::json;

// Invalid UTF-8 passes through the decoding. The scanner's depth limit counts containers within
// a value; a message's members are values inside its object.
json::parse_options oracleOptions(std::size_t maxDepth) {
  json::parse_options options;
  options.allow_invalid_utf8 = true;
  options.max_depth = maxDepth;
  return options;
}
const json::parse_options kValueOptions = oracleOptions(wire::kMaxDepth);
const json::parse_options kMessageOptions = oracleOptions(wire::kMaxDepth + 1);

struct OracleMember {
  std::string key;
  json::value value;
};

// A basic_parser handler that keeps the members of the top-level object in the order written,
// duplicates included (json::parse keeps only the last of each key). Each member's value is
// built on its own value stack.
class MemberCollector {
 public:
  static constexpr std::size_t max_object_size = std::size_t(-1);
  static constexpr std::size_t max_array_size = std::size_t(-1);
  static constexpr std::size_t max_key_size = std::size_t(-1);
  static constexpr std::size_t max_string_size = std::size_t(-1);

  std::vector<OracleMember> members;

  bool on_document_begin(json::error_code&) { return true; }
  bool on_document_end(json::error_code&) { return true; }
  bool on_array_begin(json::error_code& ec) {
    if (!inObject(ec)) return false;
    ++depth_;
    return true;
  }
  bool on_array_end(std::size_t n, json::error_code&) {
    stack_.push_array(n);
    return closed();
  }
  bool on_object_begin(json::error_code&) {
    ++depth_;
    return true;
  }
  bool on_object_end(std::size_t n, json::error_code&) {
    if (depth_ == 1) {
      depth_ = 0;
      return true;
    }
    stack_.push_object(n);
    return closed();
  }
  bool on_string_part(json::string_view s, std::size_t, json::error_code& ec) {
    if (!inObject(ec)) return false;
    stack_.push_chars(s);
    return true;
  }
  bool on_string(json::string_view s, std::size_t, json::error_code& ec) {
    if (!inObject(ec)) return false;
    stack_.push_string(s);
    return ended();
  }
  bool on_key_part(json::string_view s, std::size_t, json::error_code&) {
    if (depth_ == 1) {
      key_.append(s.data(), s.size());
    } else {
      stack_.push_chars(s);
    }
    return true;
  }
  bool on_key(json::string_view s, std::size_t, json::error_code&) {
    if (depth_ == 1) {
      key_.append(s.data(), s.size());
      stack_.reset();
    } else {
      stack_.push_key(s);
    }
    return true;
  }
  bool on_number_part(json::string_view, json::error_code& ec) { return inObject(ec); }
  bool on_int64(std::int64_t i, json::string_view, json::error_code& ec) {
    if (!inObject(ec)) return false;
    stack_.push_int64(i);
    return ended();
  }
  bool on_uint64(std::uint64_t u, json::string_view, json::error_code& ec) {
    if (!inObject(ec)) return false;
    stack_.push_uint64(u);
    return ended();
  }
  bool on_double(double d, json::string_view, json::error_code& ec) {
    if (!inObject(ec)) return false;
    stack_.push_double(d);
    return ended();
  }
  bool on_bool(bool b, json::error_code& ec) {
    if (!inObject(ec)) return false;
    stack_.push_bool(b);
    return ended();
  }
  bool on_null(json::error_code& ec) {
    if (!inObject(ec)) return false;
    stack_.push_null();
    return ended();
  }
  bool on_comment_part(json::string_view, json::error_code&) { return true; }
  bool on_comment(json::string_view, json::error_code&) { return true; }

 private:
  // Values are collected only inside the top-level object; any other document is refused.
  bool inObject(json::error_code& ec) {
    if (depth_ > 0) return true;
    ec = json::error::syntax;
    return false;
  }
  bool closed() {
    --depth_;
    return ended();
  }
  // A value ended; at depth 1 it is a whole member value.
  bool ended() {
    if (depth_ == 1) {
      members.push_back({std::move(key_), stack_.release()});
      key_.clear();
    }
    return true;
  }

  std::size_t depth_ = 0;  // containers open, the top-level object included
  std::string key_;
  json::value_stack stack_;
};

// The members of `text` when it is one JSON object by Boost.JSON, else nothing.
std::optional<std::vector<OracleMember>> oracleMembers(std::string_view text) {
  json::basic_parser<MemberCollector> parser(kMessageOptions);
  json::error_code ec;
  const auto used = parser.write_some(false, text.data(), text.size(), ec);
  if (ec || used != text.size() || !parser.done()) return std::nullopt;
  return std::move(parser.handler().members);
}

bool equalFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// One decoded struct in a common form: string fields, then raw fields, each in a fixed order.
struct Fields {
  std::vector<std::string> strings;
  std::vector<std::string_view> raws;
};

// What the documented decoding rules give for `text` by Boost.JSON's reading of it.
struct Expected {
  std::vector<std::string> strings;
  std::vector<std::optional<json::value>> raws;
};

std::optional<Expected> expect(std::string_view text,
                               const std::vector<std::string_view>& stringKeys,
                               const std::vector<std::string_view>& rawKeys) {
  auto members = oracleMembers(text);
  if (!members) return std::nullopt;
  Expected out{std::vector<std::string>(stringKeys.size()),
               std::vector<std::optional<json::value>>(rawKeys.size())};
  for (auto& member : *members) {
    for (std::size_t i = 0; i < stringKeys.size(); ++i) {
      if (!equalFold(member.key, stringKeys[i])) continue;
      if (member.value.is_string()) {
        out.strings[i] = std::string(member.value.get_string());
      } else if (!member.value.is_null()) {
        return std::nullopt;
      }
    }
    for (std::size_t i = 0; i < rawKeys.size(); ++i) {
      if (equalFold(member.key, rawKeys[i])) out.raws[i] = std::move(member.value);
    }
  }
  return out;
}

// Boost.JSON reads a double only to within an ulp or two, and the same digits do not always
// give the same double: the result depends on what follows the number in the buffer. Doubles
// are therefore equal within a few ulps, and NaN (its reading of 0e400) equals itself.
bool sameDouble(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  if (a == b) return true;
  constexpr double kUlps = 4;
  return std::abs(a - b) <=
         kUlps * std::numeric_limits<double>::epsilon() * std::max(std::abs(a), std::abs(b));
}

bool sameValue(const json::value& a, const json::value& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case json::kind::double_:
      return sameDouble(a.get_double(), b.get_double());
    case json::kind::array: {
      const auto& x = a.get_array();
      const auto& y = b.get_array();
      return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), sameValue);
    }
    case json::kind::object: {
      const auto& x = a.get_object();
      const auto& y = b.get_object();
      return x.size() == y.size() &&
             std::equal(x.begin(), x.end(), y.begin(), [](const auto& m, const auto& n) {
               return m.key() == n.key() && sameValue(m.value(), n.value());
             });
    }
    default:
      return a == b;
  }
}

[[noreturn]] void fail(const char* what, std::string_view text) {
  std::fprintf(stderr, "wire disagrees with Boost.JSON (%s) on %zu bytes: %.*s\n", what,
               text.size(), static_cast<int>(text.size()), text.data());
  std::abort();
}

// Compares the decoder's result with the expectation, both for the same `text`.
void compare(std::string_view text, const std::optional<Fields>& got,
             const std::optional<Expected>& want) {
  if (got.has_value() != want.has_value())
    fail(got ? "validity: accepted" : "validity: refused", text);
  if (!got) return;
  if (got->strings != want->strings) fail("string fields", text);
  for (std::size_t i = 0; i < got->raws.size(); ++i) {
    const auto raw = got->raws[i];
    const auto& value = want->raws[i];
    if (!value) {
      if (!raw.empty()) fail("raw field present", text);
      continue;
    }
    if (raw.data() < text.data() || raw.data() + raw.size() > text.data() + text.size()) {
      fail("raw span outside the text", text);
    }
    json::error_code ec;
    const auto reread = json::parse(raw, ec, {}, kValueOptions);
    if (ec || !sameValue(reread, *value)) fail("raw span value", text);
    // The span is the value's text alone, without the white space around it.
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    if (space(raw.front()) || space(raw.back())) fail("raw span has white space", text);
  }
}

void checkIncoming(std::string_view text) {
  std::optional<Fields> got;
  if (auto in = wire::decodeIncoming(text)) {
    got = Fields{{in->Type, in->ResponseToRequestID}, {in->Payload}};
  }
  compare(text, got, expect(text, {"type", "responseToRequestId"}, {"payload"}));
}

void checkToolResult(std::string_view text) {
  std::optional<Fields> got;
  if (auto result = wire::decodeToolResult(text)) got = Fields{{result->Error}, {result->Data}};
  compare(text, got, expect(text, {"error"}, {"data"}));
}

void checkHello(std::string_view text) {
  std::optional<Fields> got;
  if (auto hello = wire::decodeHello(text)) {
    got = Fields{{hello->ExtensionVersion, hello->ExtensionID, hello->DeviceID, hello->Name,
                  hello->OSPlatform},
                 {}};
  }
  compare(text, got,
          expect(text, {"extensionVersion", "extensionId", "deviceId", "name", "osPlatform"}, {}));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The JSON grammar puts no bound on exponents and the scanner follows it; Boost.JSON refuses an
  // exponent beyond 32 bits, so it is no judge of such text. Parsing from the left, it meets a
  // payload's numbers before anything after them, so the check on the whole text covers both.
  json::error_code numbers;
  json::parse(text, numbers, {}, kMessageOptions);
  if (numbers == json::error::exponent_overflow) return 0;
  checkIncoming(text);
  // The payload as the read loop decodes it, whatever the type says.
  if (const auto in = wire::decodeIncoming(text); in && !in->Payload.empty()) {
    checkToolResult(in->Payload);
    checkHello(in->Payload);
  }
  const bool valid = wire::isValid(text);
  json::error_code ec;
  json::parse(text, ec, {}, kValueOptions);
  if (valid != !ec) fail(valid ? "isValid: accepted" : "isValid: refused", text);
  return 0;
}
