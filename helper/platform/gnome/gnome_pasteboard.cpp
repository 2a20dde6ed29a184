// The shell's clipboard as the pasteboard service.
#include "helper/platform/gnome/gnome_backend.h"
#include "helper/platform/gnome/shell_extension.h"

namespace platform {

std::int64_t GnomePasteboard::pasteboardChangeCount() {
  return static_cast<std::int64_t>(gnome::shellClipboardChangeCount(shell_->extension()));
}

std::int64_t GnomePasteboard::pasteboardClearContents() {
  gnome::setShellClipboardText(shell_->extension(), "");
  return pasteboardChangeCount();
}

bool GnomePasteboard::pasteboardSetString(std::string_view text) {
  gnome::setShellClipboardText(shell_->extension(), std::string(text));
  return true;
}

std::optional<std::string> GnomePasteboard::pasteboardString() {
  // St.Clipboard gives no text (an empty string) when the clipboard holds none.
  auto text = gnome::shellClipboardText(shell_->extension());
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace platform
