// The general pasteboard (the clipboard).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Counts every change of the pasteboard's owner or contents, by anyone.
std::int64_t pasteboardChangeCount();

// Takes ownership and removes every type of content; returns the new change count.
std::int64_t pasteboardClearContents();

// Sets the plain-text content; false when the pasteboard refuses.
bool pasteboardSetString(std::string_view text);

// The plain-text content; absent when the pasteboard holds no text (or only other types).
std::optional<std::string> pasteboardString();

}  // namespace platform
