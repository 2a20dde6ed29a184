/*
 * Renders a JSON value as text by recursing through arrays and objects, with every number going
 * through one double formatter. A null pointer and a JSON null give the same text.
 */
#include "daemon/cli/plain_text.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <vector>

namespace cli {
namespace {

std::string shortestNumber(double number) {
  char scientific[64];
  const auto sciEnd = std::to_chars(scientific, scientific + sizeof scientific, number,
                                    std::chars_format::scientific)
                          .ptr;
  const std::string_view sci(scientific, static_cast<size_t>(sciEnd - scientific));
  const int exponent = std::atoi(sci.data() + sci.find('e') + 1);
  // The decimal exponent picks the form: 100000 is 1e+05 and prints as "100000", 1000000 reaches 6
  // and prints as "1e+06"; 0.0001 stays fixed, 0.00001 becomes "1e-05".
  if (exponent < -4 || exponent >= 6) return std::string(sci);
  char fixed[64];
  const auto fixedEnd =
      std::to_chars(fixed, fixed + sizeof fixed, number, std::chars_format::fixed).ptr;
  return std::string(fixed, fixedEnd);
}

}  // namespace

std::string plainText(const boost::json::value* value) {
  if (value == nullptr) return "<nil>";
  switch (value->kind()) {
    case boost::json::kind::null:
      return "<nil>";
    case boost::json::kind::bool_:
      return value->get_bool() ? "true" : "false";
    case boost::json::kind::int64:
    case boost::json::kind::uint64:
    case boost::json::kind::double_:
      // Integers become doubles too, so beyond 2^53 they can lose digits: 9007199254740993 prints
      // as 9.007199254740992e+15.
      return shortestNumber(value->to_number<double>());
    case boost::json::kind::string:
      return std::string(value->get_string());
    case boost::json::kind::array: {
      std::string text = "[";
      for (const auto& item : value->get_array()) {
        if (text.size() > 1) text += ' ';
        text += plainText(&item);
      }
      return text + "]";
    }
    case boost::json::kind::object: {
      std::vector<const boost::json::key_value_pair*> members;
      for (const auto& member : value->get_object()) members.push_back(&member);
      // Boost objects iterate in insertion order, so pointers to the members are sorted, which
      // leaves the value untouched and copies no member.
      std::sort(members.begin(), members.end(),
                [](const auto* a, const auto* b) { return a->key() < b->key(); });
      std::string text = "map[";
      for (const auto* member : members) {
        // "map[" is 4 characters and a member adds at least its colon, so only the first goes
        // without a space: "map[a:<nil> b:1]".
        if (text.size() > 4) text += ' ';
        text += std::string(member->key()) + ":" + plainText(&member->value());
      }
      return text + "]";
    }
  }
  return {};
}

}  // namespace cli
