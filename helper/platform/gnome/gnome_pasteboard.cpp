// The shell's clipboard as the pasteboard service.
#include "helper/platform/gnome/gnome_backend.h"
#include "helper/platform/gnome/shell_extension.h"

namespace platform {
namespace {

// The shell's clipboard (CLIPBOARD), text only; the count is the shell's count of the
// clipboard's owners since the extension was enabled.
class GnomePasteboard final : public PasteboardService {
 public:
  explicit GnomePasteboard(std::shared_ptr<GnomeShell> shell) : shell_(std::move(shell)) {}

  std::int64_t pasteboardChangeCount() override;
  std::int64_t pasteboardClearContents() override;
  bool pasteboardSetString(std::string_view text) override;
  std::optional<std::string> pasteboardString() override;

 private:
  std::shared_ptr<GnomeShell> shell_;
};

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

}  // namespace

std::unique_ptr<PasteboardService> makeGnomePasteboard(std::shared_ptr<GnomeShell> shell) {
  return std::make_unique<GnomePasteboard>(std::move(shell));
}

}  // namespace platform
