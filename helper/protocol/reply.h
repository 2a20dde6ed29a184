// The reply envelope: one JSON line per request, written by the helper's exact rules.
#pragma once

#include <boost/json/value.hpp>
#include <functional>
#include <string>
#include <string_view>

#include "helper/protocol/args.h"

namespace helper {

// Written when a reply cannot be encoded as JSON.
inline constexpr std::string_view kEncodeFailedReply =
    R"({"ok":false,"error":"json encode failed"})";

// A command table: runs the command named exactly `cmd`, throwing HelperError for what the
// reply reports as a failure (the helper's table is `helper::commandTable`).
using Dispatch = std::function<boost::json::object(std::string_view cmd, const Args& args)>;

// Runs one command through `dispatch` and returns its reply line without the line feed. Never
// throws.
std::string handle(const Dispatch& dispatch, const boost::json::value& id, std::string_view cmd,
                   const Args& args);

// The reply to a request line that is not a usable request.
std::string badRequestReply();

}  // namespace helper
