/*
 * Sends pointer and key events to KWin over a Wayland connection of its own. The constructor
 * connects, lets the registry callback bind the input global, checks its version and
 * authenticates, and throws if a step fails. Each event method then sends one request through the
 * bound object and waits for a roundtrip, so a lost connection surfaces as a ServiceError from the
 * call that met it.
 */
#include "helper/platform/kde/fake_input.h"

#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <cstring>
#include <string>

#include "fake-input-client-protocol.h"
#include "helper/platform/service_error.h"

namespace platform::kde {

struct FakeInput::Connection {
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  org_kde_kwin_fake_input* input = nullptr;
  std::uint32_t version = 0;

  // Also runs when the FakeInput constructor throws, as connection_ is already built by then; the
  // null checks cover the steps not reached. The display goes last because the other objects
  // belong to its connection.
  ~Connection() {
    if (input) org_kde_kwin_fake_input_destroy(input);
    if (registry) wl_registry_destroy(registry);
    if (display) wl_display_disconnect(display);
  }

  void sync() {
    if (wl_display_roundtrip(display) < 0) {
      throw ServiceError("the connection to KWin ended while sending input");
    }
  }
};

namespace {

// The protocol's versions with absolute pointer motion and with keys.
constexpr std::uint32_t kAbsoluteMotionVersion = 3;
constexpr std::uint32_t kKeysVersion = 4;

void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t version) {
  auto* c = static_cast<FakeInput::Connection*>(data);
  if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) != 0 || c->input) return;
  // Binding above the advertised version is a protocol error, so the lower of the two is taken: an
  // advertised 5 binds as 4, while a 3 stays 3 and makes key() refuse.
  c->version = std::min<std::uint32_t>(version, kKeysVersion);
  c->input = static_cast<org_kde_kwin_fake_input*>(
      wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, c->version));
}

void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistryListener = {onGlobal, onGlobalRemove};

}  // namespace

FakeInput::FakeInput() : connection_(std::make_unique<Connection>()) {
  auto& c = *connection_;
  c.display = wl_display_connect(nullptr);
  if (!c.display) throw ServiceError("cannot connect to KWin's Wayland display");
  c.registry = wl_display_get_registry(c.display);
  wl_registry_add_listener(c.registry, &kRegistryListener, &c);
  // The registry's globals arrive during this roundtrip, so onGlobal has had its chance to set
  // input and version before they are checked.
  c.sync();
  if (!c.input || c.version < kAbsoluteMotionVersion) {
    throw ServiceError(
        "KWin does not offer its input protocol to the helper: run `permissions` with "
        "\"prompt\": true");
  }
  org_kde_kwin_fake_input_authenticate(c.input, "velto-cu-helper",
                                       "drives the desktop for the user's agent");
  c.sync();
}

FakeInput::~FakeInput() = default;

// wl_fixed_t is 24.8 fixed point, so coordinates go out in steps of 1/256: 10.5 is sent as 2688.
void FakeInput::moveTo(Point global) {
  org_kde_kwin_fake_input_pointer_motion_absolute(
      connection_->input, wl_fixed_from_double(global.x), wl_fixed_from_double(global.y));
  connection_->sync();
}

void FakeInput::button(std::uint32_t button, bool pressed) {
  org_kde_kwin_fake_input_button(
      connection_->input, button,
      pressed ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
  connection_->sync();
}

void FakeInput::axis(bool horizontal, double value) {
  org_kde_kwin_fake_input_axis(
      connection_->input,
      horizontal ? WL_POINTER_AXIS_HORIZONTAL_SCROLL : WL_POINTER_AXIS_VERTICAL_SCROLL,
      wl_fixed_from_double(value));
  connection_->sync();
}

void FakeInput::key(std::uint32_t key, bool pressed) {
  if (connection_->version < kKeysVersion) {
    throw ServiceError("KWin's input protocol is too old to send keys");
  }
  org_kde_kwin_fake_input_keyboard_key(
      connection_->input, key,
      pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
  connection_->sync();
}

}  // namespace platform::kde
