// The daemon's reply to POST /command as the result of an MCP tools/call.
#pragma once

#include <boost/json/object.hpp>
#include <cstddef>
#include <string>
#include <string_view>

namespace mcp {

// Where screenshots may be read from, and the largest one sent back as image content.
struct ImagePolicy {
  std::string capturesDir;  // the daemon's captures folder
  std::size_t maxImageBytes;
};

// The tools/call result for the daemon's reply to `tool`:
// - an object holding only an `error` string: isError, with that text;
// - a screenshot stored as a file in the captures folder ("cap-<n>.png" or ".jpg"): its bytes
//   as image content (MIME type from the file's extension) and the reply without its Base64 as
//   text (the text alone when the file cannot be read); a file above the size limit, only a
//   text with its path and size;
// - anything else: the reply as text, exactly as it came.
// Screenshots are read only from the captures folder, by the names the daemon gives them: the
// path in a reply comes from the extension when the daemon stored nothing.
boost::json::object callResult(std::string_view tool, std::string_view reply,
                               const ImagePolicy& images);

}  // namespace mcp
