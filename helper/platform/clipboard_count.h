// The clipboard's change count. Neither X nor Wayland keeps such a count, and the helper is
// often a process of one request, so the count lives in a small file shared by every helper
// process of the user and display ($XDG_RUNTIME_DIR/velto-clipboard-<display>), or in this
// process alone without XDG_RUNTIME_DIR. It moves by one each time a process sees the
// clipboard's owner (as the backend describes it) differ from the last one seen, and on each
// change a helper process makes: changes that no helper process sees in between count as one.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

class ClipboardCount {
 public:
  // `display` names the display (DISPLAY, or the Wayland socket).
  explicit ClipboardCount(std::string display);

  // The count with the clipboard now owned as `owner` describes.
  std::int64_t observe(const std::string& owner);
  // The count after a change this process made, the clipboard now owned as `owner` describes.
  std::int64_t advance(const std::string& owner);

 private:
  std::int64_t update(const std::string& owner, bool changed);

  std::string path_;
};

}  // namespace platform
