// Typed readers over a command's argument map. They never throw: each command decides which
// absent arguments are errors and which take defaults.
#pragma once

#include <boost/json/object.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace helper {

using Args = boost::json::object;

// The value under `key` when it is a JSON string.
std::optional<std::string> str(const Args& args, std::string_view key);

// The value under `key` when it is a JSON number, integers converted to double.
std::optional<double> num(const Args& args, std::string_view key);

// The value under `key` when it is a JSON boolean. (`bool` is a C++ keyword, hence the name.)
std::optional<bool> boolean(const Args& args, std::string_view key);

}  // namespace helper
