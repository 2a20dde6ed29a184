/*
 * Checks the JSON writer against exact expected text, mostly in the two predefined styles, helper
 * and daemon. Between them the cases cover key order, escapes, invalid UTF-8, number forms and
 * indentation, so a change to either style's output shows up here as a text mismatch.
 */
#include "common/json/json_text.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

namespace {

// A failed write becomes a marker text, so it shows as a mismatch instead of dereferencing an
// empty optional.
std::string writeOrFail(const boost::json::value& v, const jsontext::Style& style) {
  auto text = jsontext::write(v, style);
  return text ? *text : "<failed>";
}

TEST(JsonText, SortsKeysByBytesAtEveryLevel) {
  const auto v =
      boost::json::parse(R"({"b":1,"a":{"z":[{"y":1,"x":2}],"B":true},"\u00e9":0,"A":null})");
  EXPECT_EQ(writeOrFail(v, jsontext::kHelperStyle),
            R"({"A":null,"a":{"B":true,"z":[{"x":2,"y":1}]},"b":1,"é":0})");
}

TEST(JsonText, HelperEscapes) {
  const boost::json::value v = "a/b\"c\\d\n\t\x01<&>\xE2\x80\xA8";
  EXPECT_EQ(writeOrFail(v, jsontext::kHelperStyle),
            "\"a\\/b\\\"c\\\\d\\n\\t\\u0001<&>\xE2\x80\xA8\"");
}

TEST(JsonText, DaemonEscapes) {
  const boost::json::value v = "a/b<&>\xE2\x80\xA8\xE2\x80\xA9";
  EXPECT_EQ(writeOrFail(v, jsontext::kDaemonStyle), R"("a/b\u003c\u0026\u003e\u2028\u2029")");
}

TEST(JsonText, InvalidUtf8FailsOrIsReplaced) {
  // In order: a byte that starts nothing, an overlong form, a surrogate, a code point above
  // U+10FFFF and a sequence cut short.
  for (const char* bad : {"\xFF", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "ab\xE2\x82"}) {
    const boost::json::value v = bad;
    EXPECT_FALSE(jsontext::write(v, jsontext::kHelperStyle)) << bad;
    EXPECT_NE(writeOrFail(v, jsontext::kDaemonStyle).find("\xEF\xBF\xBD"), std::string::npos);
  }
}

TEST(JsonText, NumberForms) {
  struct Case {
    double number;
    const char* helper;
    const char* daemon;
  };
  // 1e21 and 0.000001 sit on the limits of the daemon's plain notation: the first is already
  // outside it, the second still inside.
  const Case cases[] = {
      {2.0, "2", "2"},
      {-3.0, "-3", "-3"},
      {0.5, "0.5", "0.5"},
      {0.1 + 0.2, "0.30000000000000004", "0.30000000000000004"},
      {1e21, "1000000000000000000000", "1e+21"},
      {1.2345678901234568e29, "123456789012345680000000000000", "1.2345678901234568e+29"},
      {1e-7, "1e-07", "1e-7"},
      {0.000001, "1e-06", "0.000001"},
      {123.456, "123.456", "123.456"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(writeOrFail(c.number, jsontext::kHelperStyle), c.helper) << c.number;
    EXPECT_EQ(writeOrFail(c.number, jsontext::kDaemonStyle), c.daemon) << c.number;
  }
  // This is -(2^53 + 1), which a double cannot hold, so the digits survive only if integers stay
  // integers.
  EXPECT_EQ(
      writeOrFail(boost::json::value(std::int64_t{-9007199254740993}), jsontext::kHelperStyle),
      "-9007199254740993");
  EXPECT_EQ(
      writeOrFail(boost::json::value(std::uint64_t{18446744073709551615u}), jsontext::kDaemonStyle),
      "18446744073709551615");
}

TEST(JsonText, NonFiniteNumbersFail) {
  // The infinity sits inside an array, so the failure has to travel up from a nested element.
  EXPECT_FALSE(jsontext::write(boost::json::array{1, std::numeric_limits<double>::infinity()},
                               jsontext::kHelperStyle));
  EXPECT_FALSE(jsontext::write(std::nan(""), jsontext::kDaemonStyle));
}

TEST(JsonText, Indented) {
  jsontext::Style style = jsontext::kDaemonStyle;
  style.indent = 2;
  const auto v = boost::json::parse(R"({"b":[1,2],"a":{},"c":[]})");
  EXPECT_EQ(writeOrFail(v, style),
            "{\n  \"a\": {},\n  \"b\": [\n    1,\n    2\n  ],\n  \"c\": []\n}");
}

}  // namespace
