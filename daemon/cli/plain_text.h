// A decoded JSON value in the platform's default text form, as messages print it.
#pragma once

#include <boost/json/value.hpp>
#include <string>

namespace cli {

// Strings as they are, null (or no value) as "<nil>", booleans as true/false, numbers in the
// shortest %g form ("1e+06"), arrays as "[a b]" and objects as "map[k:v]" with sorted keys.
std::string plainText(const boost::json::value* value);

}  // namespace cli
