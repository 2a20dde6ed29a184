// Mutter's screen casts as the capture service.
#include <algorithm>
#include <chrono>
#include <variant>

#include "helper/platform/gnome/extension_install.h"
#include "helper/platform/gnome/gnome_backend.h"
#include "helper/platform/gnome/screencast.h"
#include "helper/platform/gnome/shell_extension.h"
#include "helper/platform/gnome/window_picture.h"
#include "helper/platform/image_fit.h"
#include "helper/platform/service_error.h"

namespace platform {
namespace {

// A picture waits at most this long for its stream and first frame.
constexpr auto kPictureLimit = std::chrono::seconds(5);

// Displays are numbered from 1 in DisplayConfig's order, the primary first.
std::uint32_t displayNumber(std::size_t index) {
  // Number 0 thus names no display, and captureImage subtracts the 1 again to index the monitors.
  return static_cast<std::uint32_t>(index + 1);
}

// The monitor under the frame's centre decides. A window at x 1800 and 400 wide has its centre at
// x 2000, so it takes the scale of a monitor that starts at 1920, not of the one that ends there.
// A centre on no monitor takes the first monitor's scale, and an empty list gives 1.
double scaleAt(const std::vector<gnome::ShellMonitor>& monitors, const Rect& frame) {
  const Point centre{frame.x + frame.width / 2, frame.y + frame.height / 2};
  for (const auto& m : monitors) {
    if (m.frame.contains(centre)) return m.scale;
  }
  return monitors.empty() ? 1 : monitors.front().scale;
}

// Mutter's screen casts; `requestScreenCaptureAccess` installs and enables the extension.
class GnomeCapture final : public CaptureService {
 public:
  explicit GnomeCapture(std::shared_ptr<GnomeShell> shell) : shell_(std::move(shell)) {}

  ShareableContent shareableContent(bool excludeDesktopWindows, bool onScreenWindowsOnly) override;
  bool displayIsMain(std::uint32_t displayID) override;
  Image captureImage(const ContentFilter& filter,
                     const StreamConfiguration& configuration) override;
  bool preflightScreenCaptureAccess() override;
  bool requestScreenCaptureAccess() override;
  std::string screenshotToolPath() override;

 private:
  std::shared_ptr<GnomeShell> shell_;
};

// Builds windows and applications from a single reading of the shell's list, so the two agree. The
// first flag, excludeDesktopWindows, has no effect here. Throws ServiceError while the running
// shell has not loaded the extension.
ShareableContent GnomeCapture::shareableContent(bool, bool onScreenWindowsOnly) {
  auto* bus = shell_->extension();
  ShareableContent content;
  std::vector<gnome::ShellWindow> windows = gnome::shellWindows(bus);
  for (const auto& w : windows) {
    if (onScreenWindowsOnly && !w.onScreen) continue;
    content.windows.push_back({static_cast<std::uint32_t>(w.id), w.frame});
  }
  // Display numbers follow the order of this list, the same call that captureImage indexes with
  // them.
  const auto monitors = gnome::monitorPlacements(bus);
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    content.displays.push_back({displayNumber(i), monitors[i].frame});
  }
  // Goes over the full list, not the filtered one: an application whose windows are all off screen
  // is still listed when onScreenWindowsOnly is set.
  for (const auto& w : windows) {
    if (w.pid <= 0) continue;
    const auto pid = static_cast<Pid>(w.pid);
    // One entry per process: two windows of pid 42 give one application, named after the first of
    // them.
    if (std::none_of(content.applications.begin(), content.applications.end(),
                     [&](const auto& a) { return a.processID == pid; })) {
      content.applications.push_back({w.appId.empty() ? w.wmClass : w.appId, pid});
    }
  }
  return content;
}

bool GnomeCapture::displayIsMain(std::uint32_t displayID) {
  return displayID == displayNumber(0);
}

// The filter's kind picks the source: one window, found again by its ID, or a whole monitor, found
// by its display number. Either picture is then fitted to the configuration.
Image GnomeCapture::captureImage(const ContentFilter& filter,
                                 const StreamConfiguration& configuration) {
  auto* bus = shell_->extension();
  if (const auto* single = std::get_if<DesktopIndependentWindowFilter>(&filter)) {
    // The list is read afresh because the filter may be older than the window's present state: a
    // closed window gives an error, and the current frame decides the scale.
    const auto windows = gnome::shellWindows(bus);
    auto window = std::find_if(windows.begin(), windows.end(),
                               [&](const auto& w) { return w.id == single->window.windowID; });
    if (window == windows.end()) {
      throw ServiceError("The window " + std::to_string(single->window.windowID) +
                         " is no longer available");
    }
    const double scale = scaleAt(gnome::shellMonitors(bus), window->frame);
    return fitImage(gnome::windowPicture(bus, *window, scale, kPictureLimit), configuration);
  }
  // A monitor as shown: Mutter cannot leave windows out of it.
  const auto* excludingWindows = std::get_if<DisplayExcludingWindowsFilter>(&filter);
  // Both display filters lead here and only their display is used; what they exclude still appears
  // in the picture.
  const CaptureDisplay& shown = excludingWindows
                                    ? excludingWindows->display
                                    : std::get<DisplayExcludingApplicationsFilter>(filter).display;
  const auto monitors = gnome::monitorPlacements(bus);
  // Zero needs its own test, since subtracting 1 from it would wrap the unsigned index. With two
  // monitors, 1 and 2 pass and 3 is refused.
  if (shown.displayID == 0 || shown.displayID > monitors.size()) {
    throw ServiceError("The display " + std::to_string(shown.displayID) +
                       " is no longer available");
  }
  return fitImage(
      gnome::recordOneFrame(bus, gnome::RecordedMonitor{monitors[shown.displayID - 1].connector},
                            kPictureLimit),
      configuration);
}

bool GnomeCapture::preflightScreenCaptureAccess() {
  // Capture works when the shell lists windows to the helper and Mutter records a monitor; it
  // goes on working after the next login while this build's extension stays installed.
  try {
    // Files and settings are checked before the shell is asked, so a missing installation answers
    // false without recording anything.
    if (!gnome::shellExtensionInstalled(gnome::userDataHome())) return false;
    auto* bus = shell_->extension();
    const auto monitors = gnome::monitorPlacements(bus);
    if (monitors.empty()) return false;
    // The frame itself is dropped: recording it is the test, and it may wait up to kPictureLimit.
    gnome::recordOneFrame(bus, gnome::RecordedMonitor{monitors.front().connector}, kPictureLimit);
    return true;
  } catch (const ServiceError&) {
    // An unloaded extension or a failed recording becomes a plain no; exceptions of other types
    // still reach the caller.
    return false;
  }
}

bool GnomeCapture::requestScreenCaptureAccess() {
  // A failed installation throws ServiceError to the caller, unlike a failure in the check after
  // it, which only returns false.
  gnome::installShellExtension(gnome::userDataHome());
  // A shell that runs loads the new extension at the next login only.
  return preflightScreenCaptureAccess();
}

std::string GnomeCapture::screenshotToolPath() {
  // Asked only when Mutter's own capture failed.
  throw ServiceError(
      "Mutter did not capture the picture; the helper captures through its shell extension "
      "once `permissions` with \"prompt\": true has installed it and you have logged in again");
}

}  // namespace

std::unique_ptr<CaptureService> makeGnomeCapture(std::shared_ptr<GnomeShell> shell) {
  return std::make_unique<GnomeCapture>(std::move(shell));
}

}  // namespace platform
