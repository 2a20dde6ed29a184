#include "helper/mcp/call_result.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <boost/json/array.hpp>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>

#include "common/json/json_text.h"
#include "common/mcp/jsonrpc.h"
#include "common/posix/write_all.h"
#include "common/text/base64.h"

namespace helper {
namespace {

using boost::json::array;
using boost::json::object;

constexpr std::string_view kImageKey = "png_base64";

std::string text(const object& value) {
  return jsontext::write(value, jsontext::kHelperStyle).value_or(std::string(kEncodeFailedReply));
}

// The number of bytes a padded Base64 text decodes to.
std::size_t decodedSize(std::string_view base64) {
  std::size_t padding = 0;
  while (padding < 2 && padding < base64.size() && base64[base64.size() - 1 - padding] == '=') {
    ++padding;
  }
  const std::size_t whole = base64.size() / 4 * 3;
  return whole - std::min(whole, padding);
}

std::string errnoText() {
  return std::strerror(errno);
}

// The folder for captures, made private (0700) when missing; an error text when it cannot be
// made, or when what is there is not a folder of this user's that no one else may enter.
std::optional<std::string> privateFolder(const std::string& dir) {
  for (std::size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
    const std::string part = dir.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
      return "mkdir " + part + ": " + errnoText();
    if (slash == std::string::npos) break;
  }
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return "stat " + dir + ": " + errnoText();
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) {
    return dir + " is not a private folder of this user's";
  }
  return std::nullopt;
}

struct Saved {
  std::string path;
  std::string error;  // empty when saved
};

// Writes the PNG to a new file "capture-<random>.png" (mode 0600) in the captures folder.
Saved save(std::string_view base64, const std::string& dir) {
  if (auto error = privateFolder(dir)) return {{}, std::move(*error)};
  const auto bytes = base64::decode(base64);
  if (!bytes) return {{}, "the capture's Base64 does not decode"};
  thread_local std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = dir + "/capture-" + std::to_string(random()) + ".png";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return {{}, "open " + path + ": " + errnoText()};
    const bool written = posix::writeAll(fd, *bytes);
    const bool closed = ::close(fd) == 0;
    if (written && closed) return {std::move(path), {}};
    ::unlink(path.c_str());
    return {{}, "write " + path + ": " + errnoText()};
  }
  return {{}, "no free file name in " + dir};
}

object captureResult(object result, const ImagePolicy& images) {
  std::string base64(result.at(kImageKey).get_string());
  result.erase(kImageKey);
  const std::size_t size = decodedSize(base64);
  if (size <= images.maxImageBytes) {
    return mcp::toolResult(
        array{mcp::imageContent(base64, "image/png"), mcp::textContent(text(result))}, false);
  }
  const auto limit = " bytes, above the limit of " + std::to_string(images.maxImageBytes) +
                     " bytes for images sent inline";
  const auto saved = save(base64, images.capturesDir);
  if (!saved.error.empty()) {
    return mcp::toolResult(array{mcp::textContent("The capture (" + std::to_string(size) + limit +
                                                  ") could not be saved: " + saved.error),
                                 mcp::textContent(text(result))},
                           true);
  }
  return mcp::toolResult(
      array{mcp::textContent("Capture saved to " + saved.path + " (" + std::to_string(size) +
                             limit + "); open the file to see it."),
            mcp::textContent(text(result))},
      false);
}

}  // namespace

std::string defaultCapturesDir() {
  const char* home = std::getenv("HOME");
  if (!home || *home == '\0') {
    const passwd* user = ::getpwuid(::getuid());
    home = user ? user->pw_dir : "/";
  }
  return std::string(home) + "/.velto-cu-helper/captures";
}

object mcpCallResult(std::variant<object, Failure> outcome, const ImagePolicy& images) {
  if (const auto* failed = std::get_if<Failure>(&outcome)) {
    return mcp::toolResult(
        array{mcp::textContent(text(object{{"code", failed->code}, {"error", failed->message}}))},
        true);
  }
  auto& result = std::get<object>(outcome);
  if (const auto* image = result.if_contains(kImageKey); image && image->is_string()) {
    return captureResult(std::move(result), images);
  }
  const auto written = text(result);
  return mcp::toolResult(array{mcp::textContent(written)}, written == kEncodeFailedReply);
}

}  // namespace helper
