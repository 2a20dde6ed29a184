// Writes parsed JSON values as text by the exact rules each deliverable promises its peers:
// keys in ascending byte order, a fixed set of escapes and a fixed number form.
#pragma once

#include <boost/json/value.hpp>
#include <optional>
#include <string>

namespace jsontext {

enum class NumberForm {
  // Whole values without a fraction ("2", "1000000000000000000000"), others in their
  // shortest round-trip form; zero is "0" whatever its sign.
  WholeAsInteger,
  // The fewest digits that read back as the same double, in plain decimal notation for
  // magnitudes in [1e-6, 1e21) ("0.000001", "123456789012345680000") and in exponent form
  // outside it, with a signed exponent without leading zeros ("1e+21", "1.5e-7"); negative
  // zero is "-0".
  DecimalOrExponent,
};

struct Style {
  bool escapeSlash = false;           // "/" as "\/"
  bool escapeHtml = false;            // "<", ">", "&" as "\u003c", "\u003e", "\u0026"
  bool escapeLineSeparators = false;  // U+2028 and U+2029 as "\u2028" and "\u2029"
  bool replaceInvalidUtf8 = false;    // invalid bytes become U+FFFD instead of failing
  NumberForm numbers = NumberForm::WholeAsInteger;
  int indent = 0;  // 0 writes compact text; otherwise spaces per level, ": " after keys
};

// The helper's reply form: compact, sorted keys, "\/", whole numbers without a fraction.
inline constexpr Style kHelperStyle{.escapeSlash = true};

// The daemon's reply form: compact, sorted keys, HTML characters escaped, line separators
// escaped, invalid UTF-8 replaced, numbers in decimal or exponent form.
inline constexpr Style kDaemonStyle{.escapeHtml = true,
                                    .escapeLineSeparators = true,
                                    .replaceInvalidUtf8 = true,
                                    .numbers = NumberForm::DecimalOrExponent};

// Returns the text, or nothing when the value cannot be written: a number that is not finite,
// or (unless the style replaces it) a string that is not valid UTF-8.
std::optional<std::string> write(const boost::json::value& value, const Style& style);

// The same for one string value, without building a JSON value around it.
std::optional<std::string> writeString(std::string_view text, const Style& style);

// Appends one number in the given form; false when it is not finite.
bool appendNumber(std::string& out, double number, NumberForm form);

}  // namespace jsontext
