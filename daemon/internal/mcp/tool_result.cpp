#include "daemon/internal/mcp/tool_result.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/json/parse.hpp>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <span>

#include "common/json/json_text.h"
#include "common/mcp/jsonrpc.h"
#include "common/text/base64.h"
#include "daemon/internal/fsutil/fsutil.h"

namespace mcp {
namespace {

using boost::json::array;
using boost::json::object;

// The MIME type of a capture file the daemon names "cap-<digits>.png" or "cap-<digits>.jpg"
// directly inside the captures folder; nothing for any other path.
std::optional<std::string_view> captureType(const std::string& path, const std::string& dir) {
  // With "cap-" included in the prefix, only the remainder needs checking. "12.png" gives
  // image/png, ".png" has no digits and fails, and "1/../x.png" fails at the slash.
  const std::string prefix = fsutil::join(dir, "cap-");
  if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) {
    return std::nullopt;
  }
  const std::string_view name = std::string_view(path).substr(prefix.size());
  const auto dot = name.find('.');
  if (dot == 0 || dot == std::string_view::npos) return std::nullopt;
  for (const char c : name.substr(0, dot)) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // The split is at the first dot, so "12.old.png" leaves "old.png" here and is refused.
  const auto ext = name.substr(dot + 1);
  if (ext == "png") return "image/png";
  if (ext == "jpg") return "image/jpeg";
  return std::nullopt;
}

// Compare size with the limit to recognize a file that was too large, because a file of zero
// length has empty bytes as well.
struct CaptureFile {
  std::size_t size = 0;
  std::string bytes;  // empty when the file is above the limit
};

// Reads a regular file, following no symbolic link, unless it is larger than `limit`.
std::optional<CaptureFile> readCapture(const std::string& path, std::size_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<CaptureFile> file;
  // The checks use the open descriptor, so type and size belong to the very file that is read
  // below, even if the path is replaced meanwhile.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    file = CaptureFile{static_cast<std::size_t>(st.st_size), {}};
    if (file->size <= limit) {
      file->bytes.resize(file->size);
      std::size_t done = 0;
      // read() may deliver less than asked, so the loop continues from `done`. End of file or an
      // error before the expected size discards the result, and a partial image is never returned.
      while (done < file->size) {
        const auto n = ::read(fd, file->bytes.data() + done, file->size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      if (done != file->size) file.reset();
    }
  }
  ::close(fd);
  return file;
}

std::string text(const boost::json::value& value) {
  return jsontext::write(value, jsontext::Style{.replaceInvalidUtf8 = true}).value_or("null");
}

std::optional<object> screenshotResult(object reply, const ImagePolicy& images) {
  const auto* path = reply.if_contains("path");
  if (!path || !path->is_string()) return std::nullopt;
  const std::string file(path->get_string());
  const auto mimeType = captureType(file, images.capturesDir);
  if (!mimeType) return std::nullopt;
  const auto capture = readCapture(file, images.maxImageBytes);
  if (capture && capture->size > images.maxImageBytes) {
    return toolResult(
        array{textContent("Screenshot saved to " + file + " (" + std::to_string(capture->size) +
                          " bytes, above the limit of " + std::to_string(images.maxImageBytes) +
                          " bytes for images sent inline); open the file to see it.")},
        false);
  }
  reply.erase("base64");
  array content;
  if (capture) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(capture->bytes.data());
    content.push_back(imageContent(base64::encode(std::span(bytes, capture->size)), *mimeType));
  }
  content.push_back(textContent(text(reply)));
  return toolResult(std::move(content), false);
}

}  // namespace

object callResult(std::string_view tool, std::string_view reply, const ImagePolicy& images) {
  boost::json::parse_options options;
  options.allow_invalid_utf8 = true;
  boost::system::error_code ec;
  auto parsed = boost::json::parse(reply, ec, {}, options);
  if (!ec && parsed.is_object()) {
    auto& fields = parsed.get_object();
    const auto* error = fields.if_contains("error");
    // The error must be the sole field; {"error":"x","url":"y"} goes on as normal output with
    // isError false.
    if (fields.size() == 1 && error && error->is_string()) {
      return toolResult(array{textContent(error->get_string())}, true);
    }
    if (tool == "screenshot") {
      // Moving the fields away is harmless to the fallback below, which uses the original reply
      // text and not the parsed value.
      if (auto image = screenshotResult(std::move(fields), images)) return std::move(*image);
    }
  }
  return toolResult(array{textContent(reply)}, false);
}

}  // namespace mcp
