// Input on Plasma's Wayland session: pointer and key events through KWin's fake-input protocol
// at the hardware level; nothing to one process. The pointer's position from KWin's scripts.
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "helper/platform/kde/fake_input.h"
#include "helper/platform/kde/kde_backend.h"
#include "helper/platform/kde/kwin_windows.h"
#include "helper/platform/service_error.h"
#include "helper/platform/wayland/compositor_input.h"
#include "helper/platform/wayland/focus_loan.h"

namespace platform {
namespace {

// KWin's axis value of one wheel notch.
constexpr double kAxisPerNotch = 15;
// How long a window may take to become active once KWin was asked to activate it.
constexpr auto kActivationWait = std::chrono::seconds(1);

// Activates `window` and waits until KWin says it is active; false when it does not become so.
bool activateUntilActive(const kde::KWinWindow& window) {
  if (!kde::activateKWinWindow(window)) return false;
  return wayland::waitFor(
      [&] {
        const auto windows = kde::readKWinDesktop().windows;
        return std::any_of(windows.begin(), windows.end(), [&](const auto& w) {
          return w.internalId == window.internalId && w.active;
        });
      },
      kActivationWait);
}

// Gives the front window of `pid` the focus; KWin's id of the window that had it, absent when
// that was the target itself or none.
std::optional<std::string> borrowFocus(Pid pid) {
  const auto windows = kde::readKWinDesktop().windows;
  auto target =
      std::find_if(windows.begin(), windows.end(), [&](const auto& w) { return w.pid == pid; });
  if (target == windows.end()) {
    throw ServiceError("the application " + std::to_string(pid) + " has no window in KWin");
  }
  auto active =
      std::find_if(windows.begin(), windows.end(), [](const auto& w) { return w.active; });
  if (target->active) return std::nullopt;
  if (!activateUntilActive(*target)) {
    throw BackgroundInputUnsupported(
        "KWin gives input only to the focused window, and it did not focus the target window; "
        "nothing was sent");
  }
  if (active == windows.end()) return std::nullopt;
  return active->internalId;
}

// Input on Plasma's Wayland session: pointer and key events through KWin's fake-input protocol
// (connected on first use), at the hardware level or, for one process, while its window has the
// focus for the time (MAPPING.md); the pointer position from KWin.
class KdeInput final : public InputService {
 public:
  KdeInput();
  ~KdeInput() override;

  void postToPid(Pid pid, const Event& event) override;
  void post(EventTapLocation location, const Event& event) override;
  std::optional<Point> pointerLocation() override;

 private:
  void send(const Event& event);

  std::mutex mutex_;
  std::unique_ptr<kde::FakeInput> fakeInput_;
  std::unique_ptr<wayland::FocusLoan> loan_;
};

KdeInput::KdeInput()
    : loan_(std::make_unique<wayland::FocusLoan>(
          wayland::FocusLoan::Compositor{.focus = [](Pid pid) { return borrowFocus(pid); },
                                         .giveBack =
                                             [](const std::string& window) {
                                               kde::KWinWindow previous;
                                               previous.internalId = window;
                                               activateUntilActive(previous);
                                             }})) {}

KdeInput::~KdeInput() = default;

// KWin gives input only to the focused window: the target has the focus from the first press
// of the events sent to it to their last release, then the window that had it gets it back.
void KdeInput::postToPid(Pid pid, const Event& event) {
  std::lock_guard lock(mutex_);
  loan_->post(pid, event, [&](const Event& e) { send(e); });
}

void KdeInput::post(EventTapLocation, const Event& event) {
  std::lock_guard lock(mutex_);
  send(event);
}

void KdeInput::send(const Event& event) {
  if (!fakeInput_) fakeInput_ = std::make_unique<kde::FakeInput>();
  auto& input = *fakeInput_;
  wayland::sendEvent(
      event, {.movePointer = [&](Point to) { input.moveTo(to); },
              .button = [&](std::uint32_t button, bool down) { input.button(button, down); },
              .wheel = [&](bool horizontal,
                           double notches) { input.axis(horizontal, notches * kAxisPerNotch); },
              .key = [&](std::uint32_t code, bool pressed) { input.key(code, pressed); }});
}

std::optional<Point> KdeInput::pointerLocation() {
  return kde::readKWinPointer();
}

}  // namespace

std::unique_ptr<InputService> makeKdeInput() {
  return std::make_unique<KdeInput>();
}

}  // namespace platform
