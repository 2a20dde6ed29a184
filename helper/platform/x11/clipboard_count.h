// The clipboard's change count. X keeps no such count, and the helper is often a process of
// one request, so the count lives in a small file shared by every helper process of the user
// and display ($XDG_RUNTIME_DIR/velto-clipboard-<display>), or in this process alone without
// XDG_RUNTIME_DIR. It moves by one each time a process sees the clipboard's owner (its window
// and the time it took ownership) differ from the last one seen, and on each clear: changes
// that no helper process sees in between count as one.
#pragma once

#ifndef VELTO_PLATFORM_X11
#error "only the X11 backend (helper_platform_x11) includes helper/platform/x11"
#endif

#include <cstdint>
#include <string>

namespace x11 {

class ClipboardCount {
 public:
  // `display` names the X display (DISPLAY).
  explicit ClipboardCount(std::string display);

  // The count with the clipboard now owned as `owner` describes (window and time).
  std::int64_t observe(const std::string& owner);
  // The count after a change this process made, the clipboard now owned as `owner` describes.
  std::int64_t advance(const std::string& owner);

 private:
  std::int64_t update(const std::string& owner, bool changed);

  std::string path_;
};

}  // namespace x11
