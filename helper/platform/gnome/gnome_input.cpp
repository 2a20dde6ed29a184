// Input on GNOME Shell's Wayland session: pointer and key events through a remote-desktop
// session of Mutter's at the display level; nothing to one process. The pointer's position
// from the shell.
#include "helper/platform/gnome/gnome_backend.h"
#include "helper/platform/gnome/remote_input.h"
#include "helper/platform/gnome/session_bus.h"
#include "helper/platform/gnome/shell_extension.h"
#include "helper/platform/service_error.h"
#include "helper/platform/wayland/compositor_input.h"

namespace platform {

GnomeInput::GnomeInput(GnomeShell& shell) : shell_(shell) {}

GnomeInput::~GnomeInput() {
  remote_.reset();
  if (inputBus_) g_object_unref(inputBus_);
}

void GnomeInput::postToPid(Pid, const Event&) {
  throw ServiceError(
      "input for one application is not supported on GNOME Shell's Wayland session: Mutter gives "
      "input only to the focused window; the helper acts through accessibility there");
}

void GnomeInput::post(EventTapLocation, const Event& event) {
  std::lock_guard lock(mutex_);
  if (!remote_) {
    // Its keyboard is known to have arrived by the modifiers the extension reports.
    shell_.extension();
    if (!inputBus_) inputBus_ = gnome::connectSessionBus().release();
    remote_ = std::make_unique<gnome::RemoteInput>(inputBus_);
  }
  auto& input = *remote_;
  switch (event.type) {
    case EventType::mouseMoved:
    case EventType::leftMouseDragged:
      input.movePointer(event.location);
      return;
    case EventType::leftMouseDown:
    case EventType::rightMouseDown:
    case EventType::otherMouseDown:
    case EventType::leftMouseUp:
    case EventType::rightMouseUp:
    case EventType::otherMouseUp: {
      const bool down = event.type == EventType::leftMouseDown ||
                        event.type == EventType::rightMouseDown ||
                        event.type == EventType::otherMouseDown;
      input.movePointer(event.location);
      input.pointerButton(static_cast<gnome::PointerButton>(wayland::linuxButton(event.button)),
                          down);
      return;
    }
    case EventType::scrollWheel:
      for (std::size_t wheel = 0; wheel < std::min<std::size_t>(2, event.wheelDeltas.size());
           ++wheel) {
        if (event.wheelDeltas[wheel] == 0) continue;
        // Mutter takes whole notches; a fraction of one is one.
        const double notches = wayland::wheelNotches(event.wheelDeltas[wheel], event.scrollUnit);
        const auto steps = static_cast<std::int32_t>(notches > 0 ? std::max(1.0, notches)
                                                                 : std::min(-1.0, notches));
        input.scroll(wheel == 1 ? gnome::ScrollAxis::horizontal : gnome::ScrollAxis::vertical,
                     steps);
      }
      return;
    case EventType::keyDown:
    case EventType::keyUp:
      wayland::pressKeysOf(event,
                           [&](std::uint32_t code, bool pressed) { input.key(code, pressed); });
      return;
  }
}

std::optional<Point> GnomeInput::pointerLocation() {
  return gnome::shellPointerPosition(shell_.extension());
}

}  // namespace platform
