#include "daemon/internal/server/capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <boost/json/parse.hpp>
#include <cerrno>
#include <random>

#include "common/json/json_text.h"
#include "common/posix/write_all.h"
#include "daemon/internal/fsutil/fsutil.h"

namespace server {

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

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
std::optional<std::string> storeCapture(const config::Config& cfg, std::string_view bytes,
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

}  // namespace

std::string capturesDir(const config::Config& cfg) {
  return fsutil::join(cfg.InstallDir, "captures");
}

std::optional<std::string> decodeBase64(std::string_view text) {
  static const auto kValues = [] {
    std::array<int, 256> values;
    values.fill(-1);
    for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
      values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
    }
    return values;
  }();
  std::string out;
  out.reserve(text.size() / 4 * 3);
  std::array<int, 4> quad{};
  std::size_t filled = 0, padding = 0;
  for (const char c : text) {
    if (c == '\r' || c == '\n') continue;
    if (padding > 0 && c != '=') return std::nullopt;  // data after the padding
    int value;
    if (c == '=') {
      if (filled < 2) return std::nullopt;
      ++padding;
      value = 0;
    } else {
      value = kValues[static_cast<unsigned char>(c)];
      if (value < 0) return std::nullopt;
    }
    quad[filled++] = value;
    if (filled == 4) {
      const unsigned bits =
          static_cast<unsigned>(quad[0] << 18 | quad[1] << 12 | quad[2] << 6 | quad[3]);
      out.push_back(static_cast<char>(bits >> 16));
      if (padding < 2) out.push_back(static_cast<char>(bits >> 8 & 0xff));
      if (padding < 1) out.push_back(static_cast<char>(bits & 0xff));
      filled = 0;
      if (padding > 0) padding = 3;  // the group is closed: nothing may follow
    }
  }
  if (filled != 0) return std::nullopt;
  return out;
}

std::string persistCapture(const config::Config& cfg, std::string result,
                           const std::string& action) {
  boost::system::error_code ec;
  auto parsed = boost::json::parse(result, ec);
  if (ec || !parsed.is_object()) return result;
  auto& data = parsed.as_object();
  auto* base64 = data.if_contains("base64");
  if (!base64 || !base64->is_string() || base64->as_string().empty()) return result;
  auto bytes = decodeBase64(base64->as_string());
  if (!bytes) return result;

  const bool screenshot = action == "screenshot";
  const auto* format = data.if_contains("format");
  const std::string ext = !screenshot ? "pdf"
                          : (format && format->is_string() && format->as_string() == "jpeg")
                              ? "jpg"
                              : "png";
  const auto path = storeCapture(cfg, *bytes, ext);
  if (!path) return result;
  const auto size = bytes->size();
  bytes.reset();  // a screenshot's copies add up: free each as soon as it is done with

  boost::json::object reply;
  reply["path"] = *path;
  const auto* mimeType = data.if_contains("mimeType");
  reply["mimeType"] = mimeType ? *mimeType : boost::json::value(nullptr);
  reply["sizeBytes"] = size;
  auto copyPresent = [&](std::string_view key) {
    if (const auto* v = data.if_contains(key); v && !v->is_null()) reply[key] = *v;
  };
  copyPresent("format");
  copyPresent("pageTitle");
  if (screenshot) {
    for (auto key : {"width", "height", "viewportWidth", "viewportHeight"}) copyPresent(key);
  }
  auto text = jsontext::write(reply, jsontext::kDaemonStyle);
  if (!text) return result;
  if (!screenshot) return std::move(*text);

  // A screenshot's result, its parsed Base64 text and the written reply each weigh as much as
  // the screenshot. The reply above, written without the Base64 text, shows that the whole can
  // be written (Base64 text is written as it stands), so the result it would fall back on is let
  // go first and the text is moved into the reply, not copied.
  result.clear();
  result.shrink_to_fit();
  reply["base64"] = std::move(*base64);
  return jsontext::write(reply, jsontext::kDaemonStyle).value();
}

}  // namespace server
