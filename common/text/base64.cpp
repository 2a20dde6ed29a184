#include "common/text/base64.h"

#include <array>

#include "common/posix/large_buffer.h"

namespace base64 {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each byte's Base64 value at each of the four places of a group, already shifted to its bits
// of the group's three bytes; kNotPlain for any other byte (padding and line breaks included).
constexpr std::uint32_t kNotPlain = 1u << 24;
using GroupTables = std::array<std::array<std::uint32_t, 256>, 4>;

const GroupTables& groupTables() {
  static const GroupTables tables = [] {
    GroupTables t;
    for (auto& place : t) place.fill(kNotPlain);
    for (std::size_t i = 0; i < sizeof kAlphabet - 1; ++i) {
      const auto c = static_cast<unsigned char>(kAlphabet[i]);
      for (unsigned place = 0; place < 4; ++place) {
        t[place][c] = static_cast<std::uint32_t>(i) << (18 - 6 * place);
      }
    }
    return t;
  }();
  return tables;
}

}  // namespace

std::string encode(std::span<const std::uint8_t> bytes) {
  // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters. Positions not
  // overwritten later remain as the '=' padding.
  std::string out((bytes.size() + 2) / 3 * 4, '=');
  char* o = out.data();
  const std::uint8_t* p = bytes.data();
  std::size_t whole = bytes.size() / 3;
  for (std::size_t i = 0; i < whole; ++i, p += 3, o += 4) {
    std::uint32_t v = std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
    o[0] = kAlphabet[v >> 18];
    o[1] = kAlphabet[(v >> 12) & 63];
    o[2] = kAlphabet[(v >> 6) & 63];
    o[3] = kAlphabet[v & 63];
  }
  switch (bytes.size() % 3) {
    case 1: {
      // The missing bytes count as zero bits: the single byte 0x4D gives indexes 19 and 16, hence
      // "TQ==".
      std::uint32_t v = std::uint32_t{p[0]} << 16;
      o[0] = kAlphabet[v >> 18];
      o[1] = kAlphabet[(v >> 12) & 63];
      break;
    }
    case 2: {
      std::uint32_t v = std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8;
      o[0] = kAlphabet[v >> 18];
      o[1] = kAlphabet[(v >> 12) & 63];
      o[2] = kAlphabet[(v >> 6) & 63];
      break;
    }
  }
  return out;
}

std::optional<std::string> decode(std::string_view text) {
  const auto& tables = groupTables();
  std::string out = posix::largeBuffer(text.size() / 4 * 3);
  out.resize(text.size() / 4 * 3);  // the most any text of this length decodes to
  char* o = out.data();
  std::size_t i = 0;
  // Whole groups of four plain characters, the bulk of any text, at full speed.
  for (; text.size() - i >= 4; i += 4) {
    const auto* c = reinterpret_cast<const unsigned char*>(text.data() + i);
    const std::uint32_t bits =
        tables[0][c[0]] | tables[1][c[1]] | tables[2][c[2]] | tables[3][c[3]];
    if (bits & kNotPlain) break;
    o[0] = static_cast<char>(bits >> 16);
    o[1] = static_cast<char>(bits >> 8 & 0xff);
    o[2] = static_cast<char>(bits & 0xff);
    o += 3;
  }
  // From the first group holding anything else on, character by character: line breaks,
  // padding and faults.
  std::array<unsigned, 4> quad{};
  std::size_t filled = 0, padding = 0;
  for (const char c : text.substr(i)) {
    if (c == '\r' || c == '\n') continue;
    if (padding > 0 && c != '=') return std::nullopt;  // data after the padding
    unsigned value;
    if (c == '=') {
      if (filled < 2) return std::nullopt;
      ++padding;
      value = 0;
    } else {
      const std::uint32_t bits = tables[3][static_cast<unsigned char>(c)];  // the plain value
      if (bits & kNotPlain) return std::nullopt;
      value = bits;
    }
    quad[filled++] = value;
    if (filled == 4) {
      const unsigned bits = quad[0] << 18 | quad[1] << 12 | quad[2] << 6 | quad[3];
      *o++ = static_cast<char>(bits >> 16);
      if (padding < 2) *o++ = static_cast<char>(bits >> 8 & 0xff);
      if (padding < 1) *o++ = static_cast<char>(bits & 0xff);
      filled = 0;
      if (padding > 0) padding = 3;  // the group is closed: nothing may follow
    }
  }
  if (filled != 0) return std::nullopt;
  out.resize(static_cast<std::size_t>(o - out.data()));
  return out;
}

}  // namespace base64
