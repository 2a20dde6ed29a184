// Input on GNOME Shell's Wayland session: pointer and key events through a remote-desktop
// session of Mutter's, at the display level or to one process while its window has the focus.
// The pointer's position from the shell.
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "helper/platform/gnome/gnome_backend.h"
#include "helper/platform/gnome/remote_input.h"
#include "helper/platform/gnome/session_bus.h"
#include "helper/platform/gnome/shell_extension.h"
#include "helper/platform/service_error.h"
#include "helper/platform/wayland/compositor_input.h"
#include "helper/platform/wayland/focus_loan.h"

namespace platform {
namespace {

// How long a window may take to get the focus once the shell was asked to activate it.
constexpr auto kFocusWait = std::chrono::seconds(1);

bool focused(GDBusConnection* bus, std::uint64_t id) {
  const auto windows = gnome::shellWindows(bus);
  return std::any_of(windows.begin(), windows.end(),
                     [&](const auto& w) { return w.id == id && w.focused; });
}

// Pointer and key events through a remote-desktop session of Mutter's (started on first use, on
// a connection of its own), at the display level or, for one process, while its window has the
// focus for the time (MAPPING.md); the pointer's position from the shell.
class GnomeInput final : public InputService {
 public:
  explicit GnomeInput(std::shared_ptr<GnomeShell> shell);
  ~GnomeInput() override;

  void postToPid(Pid pid, const Event& event) override;
  void post(EventTapLocation location, const Event& event) override;
  std::optional<Point> pointerLocation() override;

 private:
  void send(const Event& event);
  // The window `pid` has the focus; the shell's number of the window that had it.
  std::optional<std::string> focus(Pid pid);
  void giveBack(const std::string& window);

  std::shared_ptr<GnomeShell> shell_;
  std::mutex mutex_;
  GDBusConnection* inputBus_ = nullptr;
  std::unique_ptr<gnome::RemoteInput> remote_;
  std::unique_ptr<wayland::FocusLoan> loan_;
};

GnomeInput::GnomeInput(std::shared_ptr<GnomeShell> shell)
    : shell_(std::move(shell)),
      loan_(std::make_unique<wayland::FocusLoan>(wayland::FocusLoan::Compositor{
          .focus = [this](Pid pid) { return focus(pid); },
          .giveBack = [this](const std::string& window) { giveBack(window); }})) {}

GnomeInput::~GnomeInput() {
  remote_.reset();
  if (inputBus_) g_object_unref(inputBus_);
}

// Mutter gives input only to the focused window: the target has the focus from the first press
// of the events sent to it to their last release, then the window that had it gets it back.
void GnomeInput::postToPid(Pid pid, const Event& event) {
  std::lock_guard lock(mutex_);
  loan_->post(pid, event, [&](const Event& e) { send(e); });
}

void GnomeInput::post(EventTapLocation, const Event& event) {
  std::lock_guard lock(mutex_);
  send(event);
}

std::optional<std::string> GnomeInput::focus(Pid pid) {
  auto* bus = shell_->extension();
  const auto windows = gnome::shellWindows(bus);
  auto target = std::find_if(windows.begin(), windows.end(),
                             [&](const auto& w) { return w.pid == pid && w.normal; });
  if (target == windows.end()) {
    throw ServiceError("the application " + std::to_string(pid) + " has no window in the shell");
  }
  if (target->focused) return std::nullopt;
  auto before =
      std::find_if(windows.begin(), windows.end(), [](const auto& w) { return w.focused; });
  if (!gnome::activateShellWindow(bus, target->id) ||
      !wayland::waitFor([&] { return focused(bus, target->id); }, kFocusWait)) {
    // An activation the shell may still be retrying is cancelled by the next one.
    if (before != windows.end()) giveBack(std::to_string(before->id));
    throw BackgroundInputUnsupported(
        "Mutter gives input only to the focused window, and the shell did not focus the target "
        "window; nothing was sent");
  }
  if (before == windows.end()) return std::nullopt;
  return std::to_string(before->id);
}

void GnomeInput::giveBack(const std::string& window) {
  auto* bus = shell_->extension();
  const auto id = std::stoull(window);
  if (gnome::activateShellWindow(bus, id)) {
    wayland::waitFor([&] { return focused(bus, id); }, kFocusWait);
  }
}

void GnomeInput::send(const Event& event) {
  if (!remote_) {
    // Its keyboard is known to have arrived by the modifiers the extension reports.
    shell_->extension();
    if (!inputBus_) inputBus_ = gnome::connectSessionBus().release();
    remote_ = std::make_unique<gnome::RemoteInput>(inputBus_);
  }
  auto& input = *remote_;
  wayland::sendEvent(
      event,
      {.movePointer = [&](Point to) { input.movePointer(to); },
       .button =
           [&](std::uint32_t button, bool down) {
             input.pointerButton(static_cast<gnome::PointerButton>(button), down);
           },
       .wheel =
           [&](bool horizontal, double notches) {
             // Mutter takes whole notches; a fraction of one is one.
             const auto steps = static_cast<std::int32_t>(notches > 0 ? std::max(1.0, notches)
                                                                      : std::min(-1.0, notches));
             input.scroll(horizontal ? gnome::ScrollAxis::horizontal : gnome::ScrollAxis::vertical,
                          steps);
           },
       .key = [&](std::uint32_t code, bool pressed) { input.key(code, pressed); }});
}

std::optional<Point> GnomeInput::pointerLocation() {
  return gnome::shellPointerPosition(shell_->extension());
}

}  // namespace

std::unique_ptr<InputService> makeGnomeInput(std::shared_ptr<GnomeShell> shell) {
  return std::make_unique<GnomeInput>(std::move(shell));
}

}  // namespace platform
