#include "common/mcp/line_buffer.h"

#include <algorithm>

namespace mcp {

void LineBuffer::append(std::string_view bytes) {
  // The lines handed out already are dropped only here, so that a chunk holding many lines is
  // split without moving the rest of it once per line.
  pending_.erase(0, start_);
  scanned_ -= start_;
  start_ = 0;
  pending_.append(bytes);
}

std::optional<Line> LineBuffer::next() {
  while (true) {
    const auto newline = pending_.find('\n', std::max(start_, scanned_));
    if (newline == std::string::npos) {
      const std::size_t held = pending_.size() - start_;
      if (skipping_ || held > maxLine_) {
        const bool report = !skipping_;
        pending_.clear();
        start_ = scanned_ = 0;
        skipping_ = true;
        if (report) return Line{{}, true};
        return std::nullopt;
      }
      scanned_ = pending_.size();
      return std::nullopt;
    }
    const std::size_t begin = start_;
    start_ = scanned_ = newline + 1;
    if (skipping_ || newline - begin > maxLine_) {
      // The tail of a line reported already, or a whole overlong line that arrived at once.
      const bool report = !skipping_;
      skipping_ = false;
      if (report) return Line{{}, true};
      continue;
    }
    return lineOf(begin, newline);
  }
}

std::optional<Line> LineBuffer::finish() {
  std::optional<Line> last;
  if (!skipping_ && start_ < pending_.size()) last = lineOf(start_, pending_.size());
  pending_.clear();
  start_ = scanned_ = 0;
  skipping_ = false;
  return last;
}

Line LineBuffer::lineOf(std::size_t begin, std::size_t end) const {
  Line line{pending_.substr(begin, end - begin), false};
  if (!line.text.empty() && line.text.back() == '\r') line.text.pop_back();
  return line;
}

}  // namespace mcp
