// Splits the bytes read from standard input into the newline-delimited messages of the Model
// Context Protocol's standard-input transport.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace mcp {

// One complete input line: its text without the newline (and without a "\r" before it), or
// `overlong` when the line went past the limit and its bytes were dropped.
struct Line {
  std::string text;
  bool overlong = false;
};

class LineBuffer {
 public:
  explicit LineBuffer(std::size_t maxLine) : maxLine_(maxLine) {}

  void append(std::string_view bytes);

  // The next complete line, or nothing until more bytes arrive. A line longer than the limit is
  // reported once, as soon as it passes the limit, and the rest of it up to its newline is
  // skipped, so an endless line never holds more than the limit in memory.
  std::optional<Line> next();

  // At the end of input, once next() gives nothing more: the bytes after the last newline as
  // the last line, or nothing when there are none (or they belong to a line reported as
  // overlong already).
  std::optional<Line> finish();

 private:
  // The text between `begin` and `end` of pending_, without a final "\r".
  Line lineOf(std::size_t begin, std::size_t end) const;

  std::size_t maxLine_;
  std::string pending_;
  std::size_t start_ = 0;    // where the next line begins in pending_
  std::size_t scanned_ = 0;  // end of the bytes after start_ known to hold no newline
  bool skipping_ = false;    // inside a line already reported as overlong
};

}  // namespace mcp
