// The general pasteboard (the clipboard).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class PasteboardService {
 public:
  virtual ~PasteboardService() = default;

  // Counts every change of the pasteboard's owner or contents, by anyone.
  virtual std::int64_t pasteboardChangeCount() = 0;

  // Takes ownership and removes every type of content; returns the new change count.
  virtual std::int64_t pasteboardClearContents() = 0;

  // Sets the plain-text content; false when the pasteboard refuses.
  virtual bool pasteboardSetString(std::string_view text) = 0;

  // The plain-text content; absent when the pasteboard holds no text (or only other types).
  virtual std::optional<std::string> pasteboardString() = 0;
};

}  // namespace platform
