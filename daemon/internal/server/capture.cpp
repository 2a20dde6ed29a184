#include "daemon/internal/server/capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <boost/json/parse.hpp>
#include <cerrno>
#include <cstdint>
#include <random>

#include "common/json/json_text.h"
#include "common/posix/write_all.h"
#include "common/text/base64.h"
#include "daemon/internal/fsutil/fsutil.h"
#include "daemon/internal/wire/scan.h"

namespace server {

namespace {

namespace json = boost::json;

// A new file "cap-<N>.<ext>" in `dir`, N a random unsigned 32-bit number; a name that exists
// already is never reused, another number is drawn instead.
int createCaptureFile(const std::string& dir, const std::string& ext, std::string& path) {
  thread_local std::mt19937 rng{std::random_device{}()};
  for (int attempt = 0; attempt < 10000; ++attempt) {
    path = fsutil::join(dir, "cap-" + std::to_string(rng()) + "." + ext);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Writes `bytes` to a new capture file and gives its path; nothing when that fails, in which
// case no partial file is left behind.
std::optional<std::string> writeCaptureFile(const config::Config& cfg, std::string_view bytes,
                                            const std::string& ext) {
  const std::string dir = capturesDir(cfg);
  if (fsutil::makeDirs(dir, 0755)) return std::nullopt;
  std::string path;
  const int fd = createCaptureFile(dir, ext, path);
  if (fd < 0) return std::nullopt;
  const bool written = posix::writeAll(fd, bytes);
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    // A truncated file handed out as the capture would be worse than no file.
    ::unlink(path.c_str());
    return std::nullopt;
  }
  return path;
}

// Decodes the Base64 text `base64` of the result `data` into a new capture file and gives the
// reply object naming it, without the Base64 text; nothing when the text is not Base64 or the
// file cannot be written.
std::optional<json::object> storeCapture(const config::Config& cfg, const json::object& data,
                                         std::string_view base64, bool screenshot) {
  auto bytes = base64::decode(base64);
  if (!bytes) return std::nullopt;
  const auto* format = data.if_contains("format");
  const std::string ext = !screenshot ? "pdf"
                          : (format && format->is_string() && format->as_string() == "jpeg")
                              ? "jpg"
                              : "png";
  const auto path = writeCaptureFile(cfg, *bytes, ext);
  if (!path) return std::nullopt;

  json::object reply;
  reply["path"] = *path;
  const auto* mimeType = data.if_contains("mimeType");
  reply["mimeType"] = mimeType ? *mimeType : json::value(nullptr);
  reply["sizeBytes"] = bytes->size();
  auto copyPresent = [&](std::string_view key) {
    if (const auto* v = data.if_contains(key); v && !v->is_null()) reply[key] = *v;
  };
  copyPresent("format");
  copyPresent("pageTitle");
  if (screenshot) {
    for (auto key : {"width", "height", "viewportWidth", "viewportHeight"}) copyPresent(key);
  }
  return reply;
}

// The string literal (quotes included, a span of `result`) of the result's one "base64" member
// when it holds text without escapes; nothing when the result has no such member (escapes in the
// text, the key given twice, not an object), and the caller then parses the result whole.
std::optional<std::string_view> plainBase64Literal(std::string_view result) {
  const auto members = wire::scanObject(result);
  if (!members) return std::nullopt;
  std::optional<std::string_view> literal;
  for (const auto& member : *members) {
    if (wire::stringValue(member.rawKey) != "base64") continue;
    if (literal) return std::nullopt;
    literal = member.value;
  }
  if (!literal || literal->size() < 3 || literal->front() != '"' ||
      literal->find('\\') != std::string_view::npos) {
    return std::nullopt;
  }
  return literal;
}

// The result object with "" in place of `literal`: its other members, a few bytes, parsed apart
// from the large text. Nothing when they do not parse, and then neither would the whole.
std::optional<json::object> parseAround(std::string_view result, std::string_view literal) {
  const auto offset = static_cast<std::size_t>(literal.data() - result.data());
  std::string rest(result.substr(0, offset));
  rest += R"("")";
  rest += result.substr(offset + literal.size());
  boost::system::error_code ec;
  auto parsed = json::parse(rest, ec);
  if (ec || !parsed.is_object()) return std::nullopt;
  return std::move(parsed.as_object());
}

// The reply of a screenshot whose Base64 text needs no escapes, built in the result's own buffer
// around the text where it lies: `reply` written with an empty "base64" (the first of its sorted
// keys), the text (the `textSize` bytes at `textAt`) moved to just after that key, the rest of
// the written reply appended. The result comes back unchanged when the reply cannot be written.
std::string replyAroundText(json::object reply, std::string result, std::size_t textAt,
                            std::size_t textSize) {
  reply["base64"] = "";
  const auto text = jsontext::write(reply, jsontext::kDaemonStyle);
  if (!text) return result;
  constexpr std::string_view kHead = R"({"base64":")";
  result.replace(0, textAt, kHead);
  result.resize(kHead.size() + textSize);
  result += std::string_view(*text).substr(kHead.size());
  return result;
}

}  // namespace

std::string capturesDir(const config::Config& cfg) {
  return fsutil::join(cfg.InstallDir, "captures");
}

std::string persistCapture(const config::Config& cfg, std::string result,
                           const std::string& action) {
  const bool screenshot = action == "screenshot";
  // A large screenshot's text is decoded and echoed from where it lies in the result.
  if (const auto literal = plainBase64Literal(result)) {
    const auto data = parseAround(result, *literal);
    if (!data) return result;
    auto reply = storeCapture(cfg, *data, literal->substr(1, literal->size() - 2), screenshot);
    if (!reply) return result;
    if (screenshot) {
      // Offsets, not the span: a short result's characters move along with it.
      const auto textAt = static_cast<std::size_t>(literal->data() + 1 - result.data());
      return replyAroundText(std::move(*reply), std::move(result), textAt, literal->size() - 2);
    }
    return jsontext::write(*reply, jsontext::kDaemonStyle).value_or(std::move(result));
  }

  boost::system::error_code ec;
  auto parsed = json::parse(result, ec);
  if (ec || !parsed.is_object()) return result;
  auto& data = parsed.as_object();
  auto* base64 = data.if_contains("base64");
  if (!base64 || !base64->is_string() || base64->as_string().empty()) return result;
  auto reply = storeCapture(cfg, data, base64->as_string(), screenshot);
  if (!reply) return result;
  auto text = jsontext::write(*reply, jsontext::kDaemonStyle);
  if (!text) return result;
  if (!screenshot) return std::move(*text);

  // The reply above, written without the Base64 text, shows that the whole can be written (the
  // text is written as it stands), so the result it would fall back on is let go first and the
  // parsed text is moved into the reply, not copied.
  result.clear();
  result.shrink_to_fit();
  (*reply)["base64"] = std::move(*base64);
  return jsontext::write(*reply, jsontext::kDaemonStyle).value();
}

}  // namespace server
