#include "helper/platform/desktop.h"

namespace platform {

AccessibilityService& Desktop::accessibility() {
  std::call_once(accessibilityConnected_,
                 [this] { accessibility_ = connectAccessibility_(*services_.windows); });
  return accessibility_ ? *accessibility_ : noAccessibility_;
}

}  // namespace platform
