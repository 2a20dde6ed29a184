#include "helper/protocol/request_loop.h"

#include <unistd.h>

#include <boost/json.hpp>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "common/posix/write_all.h"
#include "helper/protocol/reply.h"

namespace helper {
namespace {

// Deep enough for any real request, shallow enough that no reader or writer recursion
// comes near the stack's limit.
constexpr std::size_t kMaxJsonDepth = 1000;

// Unicode space separators (general category Zs) and the horizontal tab, in UTF-8.
bool isSpaceAt(std::string_view s, std::size_t i, std::size_t& length) {
  // The first byte rules out most text cheaply: the separators below start with a space, a tab,
  // 0xC2 or 0xE1 to 0xE3.
  const unsigned char first = static_cast<unsigned char>(s[i]);
  if (first != ' ' && first != '\t' && first != 0xC2 && (first < 0xE1 || first > 0xE3))
    return false;
  static constexpr std::string_view kSpaces[] = {
      " ",      "\t",     "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004",
      "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u202F", "\u205F", "\u3000"};
  for (const auto space : kSpaces) {
    if (s.substr(i, space.size()) == space) {
      length = space.size();
      return true;
    }
  }
  return false;
}

bool endsWithSpace(std::string_view s, std::size_t& length) {
  // The separators take one to three bytes. The length must equal the distance from the end, or
  // the space in " ab" would pass as trailing at distance 3.
  for (std::size_t back = 1; back <= 3 && back <= s.size(); ++back) {
    if (isSpaceAt(s, s.size() - back, length) && length == back) return true;
  }
  return false;
}

std::string_view trimSpaces(std::string_view s) {
  std::size_t length = 0;
  while (!s.empty() && isSpaceAt(s, 0, length)) s.remove_prefix(length);
  while (!s.empty() && endsWithSpace(s, length)) s.remove_suffix(length);
  return s;
}

// A number beyond the range of a double (1e400) is as unusable as a syntax error.
bool allNumbersFinite(const boost::json::value& v) {
  switch (v.kind()) {
    case boost::json::kind::double_:
      return std::isfinite(v.get_double());
    case boost::json::kind::array:
      for (const auto& item : v.get_array()) {
        if (!allNumbersFinite(item)) return false;
      }
      return true;
    case boost::json::kind::object:
      for (const auto& kv : v.get_object()) {
        if (!allNumbersFinite(kv.value())) return false;
      }
      return true;
    default:
      return true;
  }
}

// Deeper nesting fails the parse, which also bounds the recursion of `allNumbersFinite`.
boost::json::parse_options parseOptions() {
  boost::json::parse_options options;
  options.max_depth = kMaxJsonDepth;
  return options;
}

// Reads lines from a descriptor through a buffer of its own.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}

  // The next line without its line feed; nothing at end of input. A last line without a
  // line feed still counts.
  std::optional<std::string_view> next() {
    // The returned view points into `buffer_` and holds only until the next call, which may move
    // or reallocate the bytes. `start` is recomputed on each pass for the same reason.
    for (;;) {
      const char* start = buffer_.data() + begin_;
      if (const void* nl = std::memchr(start + scanned_, '\n', end_ - begin_ - scanned_)) {
        const auto length = static_cast<std::size_t>(static_cast<const char*>(nl) - start);
        std::string_view line(start, length);
        begin_ += length + 1;
        scanned_ = 0;
        return line;
      }
      // These bytes hold no line feed, so the next search starts after them and a long line isn't
      // rescanned at each read.
      scanned_ = end_ - begin_;
      if (eof_) {
        if (begin_ == end_) return std::nullopt;
        std::string_view line(start, end_ - begin_);
        begin_ = end_;
        scanned_ = 0;
        return line;
      }
      fill();
    }
  }

 private:
  void fill() {
    if (begin_ > 0) {  // keep the partial line at the front
      std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
    }
    // Without free space `read` would be asked for 0 bytes, and its 0 would pass for end of input.
    if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
    ssize_t n;
    do {
      n = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
    } while (n < 0 && errno == EINTR);
    // A read error ends the input just as a real end does; the bytes already buffered still come
    // out as the last line.
    if (n <= 0) {
      eof_ = true;
    } else {
      end_ += static_cast<std::size_t>(n);
    }
  }

  int fd_;
  std::string buffer_ = std::string(1 << 16, '\0');
  // The unread bytes are [begin_, end_). `scanned_` counts from `begin_`, so it stays right when
  // `fill` moves them to the front.
  std::size_t begin_ = 0, end_ = 0, scanned_ = 0;
  bool eof_ = false;
};

}  // namespace

std::optional<std::string> replyForLine(const Dispatch& dispatch, std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  line = trimSpaces(line);
  if (line.empty()) return std::nullopt;

  unsigned char scratch[4096];
  boost::json::monotonic_resource memory(scratch, sizeof scratch);
  boost::json::error_code ec;
  const boost::json::value request = boost::json::parse(line, ec, &memory, parseOptions());
  const auto* object = ec || !allNumbersFinite(request) ? nullptr : request.if_object();
  const auto* cmd = object ? object->if_contains("cmd") : nullptr;
  if (!cmd || !cmd->is_string()) return badRequestReply();

  const auto* id = object->if_contains("id");
  const auto* args = object->if_contains("args");
  static const Args kNoArgs;
  return handle(dispatch, id ? *id : boost::json::value(), cmd->get_string(),
                args && args->is_object() ? args->get_object() : kNoArgs);
}

void runLineMode(const Dispatch& dispatch, int inFd, int outFd) {
  LineReader reader(inFd);
  while (const auto line = reader.next()) {
    auto reply = replyForLine(dispatch, *line);
    if (!reply) continue;
    reply->push_back('\n');
    if (!posix::writeAll(outFd, *reply)) return;  // nobody reads our replies any more
  }
}

void runOneShot(const Dispatch& dispatch, std::string_view cmd,
                std::optional<std::string_view> argsText, int outFd) {
  Args args;
  if (argsText) {
    boost::json::error_code ec;
    auto parsed = boost::json::parse(*argsText, ec, {}, parseOptions());
    if (!ec && parsed.is_object() && allNumbersFinite(parsed))
      args = std::move(parsed.get_object());
  }
  posix::writeAll(outFd, handle(dispatch, 0, cmd, args) + "\n");
}

}  // namespace helper
