// KWin's fake-input Wayland protocol (org_kde_kwin_fake_input): pointer and key events as if
// from the input hardware, delivered by KWin like a real device's. KWin offers the protocol only to
// programs whose desktop file lists it in X-KDE-Wayland-Interfaces (plasma_setup.h).
#pragma once

#ifndef VELTO_PLATFORM_KDE
#error "only the KDE backend (helper_platform_kde) includes helper/platform/kde"
#endif

#include <cstdint>
#include <memory>

#include "helper/platform/geometry.h"

namespace platform::kde {

class FakeInput {
 public:
  // Connects to the compositor of WAYLAND_DISPLAY; raises `ServiceError` when there is none or
  // it does not offer the protocol to this program.
  FakeInput();
  ~FakeInput();
  FakeInput(const FakeInput&) = delete;
  FakeInput& operator=(const FakeInput&) = delete;

  // Each call returns once KWin has taken the request in.
  void moveTo(Point global);
  // `button` is a Linux input button code (BTN_LEFT…).
  void button(std::uint32_t button, bool pressed);
  // Wheel motion in KWin's axis units (15 per notch), vertical or horizontal.
  void axis(bool horizontal, double value);
  // `key` is a Linux input key code (KEY_A…); raises `ServiceError` when KWin's protocol is too
  // old for keys.
  void key(std::uint32_t key, bool pressed);

  // The Wayland objects (fake_input.cpp).
  struct Connection;

 private:
  std::unique_ptr<Connection> connection_;
};

}  // namespace platform::kde
