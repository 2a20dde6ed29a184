// A command's outcome as the result of an MCP tools/call.
#pragma once

#include <boost/json/object.hpp>
#include <cstddef>
#include <string>
#include <variant>

#include "helper/protocol/reply.h"

namespace helper {

// Captures up to `maxImageBytes` (of PNG) go back as image content; larger ones are saved in
// `capturesDir` (created private to the user when missing) and named by their path.
struct ImagePolicy {
  std::string capturesDir;
  std::size_t maxImageBytes;
};

// ~/.velto-cu-helper/captures
std::string defaultCapturesDir();

// The tools/call result of a command:
// - a failure: isError, its code and message as the text {"code", "error"};
// - a result holding "png_base64" (capture_window, capture_display): the PNG as image content
//   and the result without its Base64 as text; above the size limit, the PNG saved to a file
//   and a text with its path, then the result without its Base64;
// - any other result: the result as text, written as the helper writes its replies.
boost::json::object mcpCallResult(std::variant<boost::json::object, Failure> outcome,
                                  const ImagePolicy& images);

}  // namespace helper
