/*
 * Each reader looks its key up once and checks the stored kind before reading, so an absent key
 * and a value of another type both come back as nullopt.
 */
#include "helper/protocol/args.h"

namespace helper {

std::optional<std::string> str(const Args& args, std::string_view key) {
  const auto* v = args.if_contains(key);
  if (!v || !v->is_string()) return std::nullopt;
  return std::string(v->get_string());
}

std::optional<double> num(const Args& args, std::string_view key) {
  const auto* v = args.if_contains(key);
  if (!v) return std::nullopt;
  switch (v->kind()) {
    case boost::json::kind::int64:
      // Beyond 2^53 this rounds: 9007199254740993 arrives as 9007199254740992.
      return static_cast<double>(v->get_int64());
    case boost::json::kind::uint64:
      return static_cast<double>(v->get_uint64());
    case boost::json::kind::double_:
      return v->get_double();
    default:
      return std::nullopt;
  }
}

std::optional<bool> boolean(const Args& args, std::string_view key) {
  const auto* v = args.if_contains(key);
  if (!v || !v->is_bool()) return std::nullopt;
  return v->get_bool();
}

}  // namespace helper
