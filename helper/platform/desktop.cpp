/*
 * Connects accessibility lazily: concurrent first callers wait, and a throwing attempt is retried
 * later.
 */
#include "helper/platform/desktop.h"

namespace platform {

AccessibilityService& Desktop::accessibility() {
  std::call_once(accessibilityConnected_, [this] { accessibility_ = &connectAccessibility(); });
  return *accessibility_;
}

}  // namespace platform
