/*
 * Turns a Boost.JSON value into text by walking it recursively and appending to a single string.
 * The two public write functions each build a Writer for one call; its value method picks the form
 * by kind, arrays and objects call back into it one level deeper, and keys and string values share
 * one escaping loop. Doubles go to appendNumber, which chooses between plain, exponent and general
 * notation. The first false ends the walk and the half-written text is dropped, so callers get
 * complete text or nothing.
 */
#include "common/json/json_text.h"

#include <algorithm>
#include <boost/json.hpp>
#include <charconv>
#include <cmath>
#include <span>
#include <vector>

#include "common/text/utf8.h"

namespace jsontext {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Writes four hex digits, highest first: 0x2028 gives 2, 0, 2, 8. Bits above 0xFFFF would be lost,
// and the callers here pass only ASCII bytes and the two line separators, so surrogate pairs are
// not needed.
void appendUnicodeEscape(std::string& out, unsigned code) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(code >> shift) & 0xF];
}

class Writer {
 public:
  explicit Writer(const Style& style) : style_(style) {}

  // The depth matters only for indentation. Integers bypass the number form, so 64-bit values
  // beyond the exact range of a double keep all their digits.
  bool value(const boost::json::value& v, int depth) {
    switch (v.kind()) {
      case boost::json::kind::null:
        out_ += "null";
        return true;
      case boost::json::kind::bool_:
        out_ += v.get_bool() ? "true" : "false";
        return true;
      case boost::json::kind::int64:
        appendInteger(v.get_int64());
        return true;
      case boost::json::kind::uint64:
        appendInteger(v.get_uint64());
        return true;
      case boost::json::kind::double_:
        return appendNumber(out_, v.get_double(), style_.numbers);
      case boost::json::kind::string:
        return string(v.get_string());
      case boost::json::kind::array:
        return array(v.get_array(), depth);
      case boost::json::kind::object:
        return object(v.get_object(), depth);
    }
    return false;
  }

  // Empties the buffer, so it is the last call on a writer, made only after success.
  std::string take() { return std::move(out_); }

  bool string(std::string_view s) {
    out_ += '"';
    if (!stringBody(s)) return false;
    out_ += '"';
    return true;
  }

 private:
  template <typename Int>
  void appendInteger(Int n) {
    // The longest 64-bit integers take 20 characters, sign included, so the conversion cannot run
    // out of room.
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
    out_.append(buf, end);
  }

  void newline(int depth) {
    if (style_.indent == 0) return;
    out_ += '\n';
    out_.append(static_cast<size_t>(depth * style_.indent), ' ');
  }

  bool array(const boost::json::array& a, int depth) {
    out_ += '[';
    bool first = true;
    for (const auto& item : a) {
      if (!first) out_ += ',';
      first = false;
      newline(depth + 1);
      if (!value(item, depth + 1)) return false;
    }
    // The closing bracket returns to the container's own level; an empty array skips this and
    // stays "[]".
    if (!a.empty()) newline(depth);
    out_ += ']';
    return true;
  }

  // Sorts pointers to the members and leaves the object itself untouched. Keys compare as unsigned
  // bytes, so "é" comes after every ASCII key.
  bool object(const boost::json::object& o, int depth) {
    // Most objects are small: sort them without a heap allocation.
    const boost::json::key_value_pair* inlineMembers[16];
    // Declared outside the branch because the span views this storage until the last member is
    // written.
    std::vector<const boost::json::key_value_pair*> heapMembers;
    std::span<const boost::json::key_value_pair*> members;
    if (o.size() <= std::size(inlineMembers)) {
      members = std::span(inlineMembers, o.size());
    } else {
      heapMembers.resize(o.size());
      members = heapMembers;
    }
    size_t n = 0;
    for (const auto& kv : o) members[n++] = &kv;
    std::sort(members.begin(), members.end(),
              [](const auto* a, const auto* b) { return a->key() < b->key(); });
    out_ += '{';
    bool first = true;
    for (const auto* kv : members) {
      if (!first) out_ += ',';
      first = false;
      newline(depth + 1);
      if (!string(kv->key())) return false;
      out_ += style_.indent ? ": " : ":";
      if (!value(kv->value(), depth + 1)) return false;
    }
    if (!o.empty()) newline(depth);
    out_ += '}';
    return true;
  }

  // Bytes that may be copied without a closer look. Any byte the switch in stringBody must change
  // has to be refused here, or it would reach the output unescaped.
  bool plain(unsigned char c) const {
    return c >= 0x20 && c < 0x80 && c != '"' && c != '\\' && c != '/' &&
           !(style_.escapeHtml && (c == '<' || c == '>' || c == '&'));
  }

  // Alternates between copying a run of plain bytes in one append and handling the one character
  // that stopped it: "ab\ncd" is the run "ab", an escape, then the run "cd".
  bool stringBody(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
      size_t run = i;
      while (run < s.size() && plain(static_cast<unsigned char>(s[run]))) ++run;
      out_.append(s.substr(i, run - i));
      i = run;
      if (i == s.size()) break;
      const unsigned char c = static_cast<unsigned char>(s[i]);
      if (c >= 0x80) {
        const utf8::Decoded decoded = utf8::decode(s, i);
        if (decoded.status != utf8::Status::Valid) {
          if (!style_.replaceInvalidUtf8) return false;
          // One U+FFFD for each byte that starts no valid sequence.
          out_ += utf8::kReplacementCharacterText;
          // Steps one byte even when the decoder reports a longer bad part: E2 82 at the end of
          // the text has length 2, yet 82 is examined again and gives a second U+FFFD.
          ++i;
          continue;
        }
        const bool lineSeparator = decoded.codePoint == 0x2028 || decoded.codePoint == 0x2029;
        if (lineSeparator && style_.escapeLineSeparators) {
          appendUnicodeEscape(out_, decoded.codePoint);
        } else {
          out_.append(s.substr(i, decoded.length));
        }
        i += decoded.length;
        continue;
      }
      switch (c) {
        case '"':
          out_ += "\\\"";
          break;
        case '\\':
          out_ += "\\\\";
          break;
        case '\n':
          out_ += "\\n";
          break;
        case '\r':
          out_ += "\\r";
          break;
        case '\t':
          out_ += "\\t";
          break;
        case '\b':
          out_ += "\\b";
          break;
        case '\f':
          out_ += "\\f";
          break;
        case '/':
          out_ += style_.escapeSlash ? "\\/" : "/";
          break;
        case '<':
        case '>':
        case '&':
          if (style_.escapeHtml) {
            appendUnicodeEscape(out_, c);
          } else {
            out_ += static_cast<char>(c);
          }
          break;
        default:
          if (c < 0x20) {
            appendUnicodeEscape(out_, c);
          } else {
            out_ += static_cast<char>(c);
          }
      }
      ++i;
    }
    return true;
  }

  // Held by reference: the style must outlive the writer.
  const Style& style_;
  std::string out_;
};

// The shortest round-trip digits in exponent form, the exponent signed and without the leading
// zeros to_chars pads it with: "e-07" becomes "e-7".
void appendExponentForm(std::string& out, double number) {
  char buf[32];
  const auto end = std::to_chars(buf, buf + sizeof buf, number, std::chars_format::scientific).ptr;
  std::string_view text(buf, static_cast<size_t>(end - buf));
  // There is an 'e' to find because appendNumber has already turned away infinities and NaN;
  // scientific form also always writes a sign after it.
  const size_t e = text.find('e');
  out.append(text.substr(0, e + 2));  // mantissa, 'e' and the sign
  std::string_view digits = text.substr(e + 2);
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  out.append(digits);
}

// The shortest round-trip digits written out in plain decimal notation, padded with zeros
// ("123456789012345680000000000000", "0.000001"): to_chars' own fixed form would print every
// exact digit of a large whole number instead.
void appendShortestFixed(std::string& out, double number) {
  char buf[32];
  const auto end = std::to_chars(buf, buf + sizeof buf, number, std::chars_format::scientific).ptr;
  std::string_view text(buf, static_cast<size_t>(end - buf));
  // The sign goes out first so that only digits are counted when the point is placed.
  if (text.front() == '-') {
    out += '-';
    text.remove_prefix(1);
  }
  const size_t e = text.find('e');
  int exponent = 0;
  // from_chars accepts a minus but no plus, so "e+29" is read from the 2 and "e-07" from the
  // minus.
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(),
                  exponent);
  std::string digits;
  for (char c : text.substr(0, e)) {
    if (c != '.') digits += c;
  }
  // The decimal point goes after digit number exponent + 1.
  const int point = exponent + 1;
  // 1e-06 has the digit "1" and exponent -6, so point is -5: "0.", five zeros, then "1".
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-point), '0');
    out += digits;
  } else if (static_cast<size_t>(point) >= digits.size()) {
    // 1e21 has one digit and point 22, so 21 zeros follow it.
    out += digits;
    out.append(static_cast<size_t>(point) - digits.size(), '0');
  } else {
    // 123.456 has the digits "123456" and point 3, which splits them into "123" and "456".
    out.append(digits, 0, static_cast<size_t>(point));
    out += '.';
    out.append(digits, static_cast<size_t>(point));
  }
}

}  // namespace

bool appendNumber(std::string& out, double number, NumberForm form) {
  if (!std::isfinite(number)) return false;
  // Tested before the range check, since zero lies below 1e-6 and would otherwise come out in
  // exponent form. The comparison matches negative zero too.
  if (number == 0) {
    out += std::signbit(number) && form == NumberForm::DecimalOrExponent ? "-0" : "0";
    return true;
  }
  const double magnitude = std::fabs(number);
  if (form == NumberForm::DecimalOrExponent && (magnitude < 1e-6 || magnitude >= 1e21)) {
    appendExponentForm(out, number);
    return true;
  }
  // Whole values in WholeAsInteger form have no upper limit here, so 1e300 is written with 301
  // digits.
  if (form == NumberForm::DecimalOrExponent || std::trunc(number) == number) {
    appendShortestFixed(out, number);
    return true;
  }
  // Only fractions in WholeAsInteger form get here. They keep the padded exponent of to_chars, so
  // 1e-7 is "1e-07".
  char buf[32];
  const auto end = std::to_chars(buf, buf + sizeof buf, number, std::chars_format::general).ptr;
  out.append(buf, end);
  return true;
}

std::optional<std::string> writeString(std::string_view text, const Style& style) {
  Writer writer(style);
  if (!writer.string(text)) return std::nullopt;
  return writer.take();
}

std::optional<std::string> write(const boost::json::value& value, const Style& style) {
  Writer writer(style);
  if (!writer.value(value, 0)) return std::nullopt;
  return writer.take();
}

}  // namespace jsontext
