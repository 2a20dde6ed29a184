// Decoding the JSON bodies of /command and /select.
#pragma once

#include <boost/json/object.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace server {

inline constexpr const char* kPostOnly = "POST only";

// The first JSON value of `body`, which must be an object (what follows it is ignored), or
// nothing when there is none. A body holding `null` counts as an empty object. Numbers are held
// as doubles: a body with a number beyond their range does not decode.
std::optional<boost::json::object> decodeBody(std::string_view body);

// The string under `key`: empty when the key is absent or null, nothing when the value is of
// another type (the body does not decode).
std::optional<std::string> stringField(const boost::json::object& body, std::string_view key);

}  // namespace server
