// The KDE Plasma backend: the services KWin answers, and the rest passed on.
#include <algorithm>
#include <chrono>
#include <thread>
#include <variant>

#include "helper/platform/image_fit.h"
#include "helper/platform/kde/applications.h"
#include "helper/platform/kde/kde_backend.h"
#include "helper/platform/kde/kwin_screenshot.h"
#include "helper/platform/kde/kwin_script.h"
#include "helper/platform/kde/kwin_windows.h"
#include "helper/platform/kde/plasma_setup.h"
#include "helper/platform/service_error.h"

namespace platform {
namespace {

using kde::KWinWindow;

// KWin has one coordinate space for every output; the helper names it display 1.
constexpr std::uint32_t kDesktopDisplayId = 1;
// KWin reads the rebuilt desktop-file cache within a second or two.
constexpr auto kSetupSettles = std::chrono::seconds(5);

// Covered windows count as visible too: stacking is not looked at.
bool visible(const KWinWindow& w) {
  return !w.minimized && w.onCurrentDesktop;
}

// Returns a reference into `windows`, so the caller has to keep the vector alive while using it; a
// temporary would leave it dangling.
const KWinWindow& windowNumbered(const std::vector<KWinWindow>& windows, std::uint32_t number) {
  auto found = std::find_if(windows.begin(), windows.end(),
                            [&](const auto& w) { return w.number == number; });
  if (found == windows.end()) {
    throw ServiceError("The window " + std::to_string(number) + " is no longer available");
  }
  return *found;
}

// Cuts out the part of `area`, in pixels, that lies inside the image. Negative edges clamp to 0
// before the unsigned cast and far edges to the image's size: x -10 with width 100 gives columns 0
// to 89. Fractions are truncated.
Image crop(const Image& image, const Rect& area) {
  const auto x0 = static_cast<std::size_t>(std::max(0.0, area.x));
  const auto y0 = static_cast<std::size_t>(std::max(0.0, area.y));
  const auto x1 =
      std::min(image.width, static_cast<std::size_t>(std::max(0.0, area.x + area.width)));
  const auto y1 =
      std::min(image.height, static_cast<std::size_t>(std::max(0.0, area.y + area.height)));
  Image out;
  // Has to come before the subtractions, which are unsigned and would wrap. An area starting at
  // 2000 in an image 1920 wide gives x0 2000 and x1 1920, and so an empty image.
  if (x1 <= x0 || y1 <= y0) return out;
  out.width = x1 - x0;
  out.height = y1 - y0;
  out.rgba.resize(out.width * out.height * 4);
  for (std::size_t y = 0; y < out.height; ++y) {
    // Four bytes per pixel and no padding between rows: with width 100, x0 10 and y0 2, the first
    // row starts at byte (2 * 100 + 10) * 4 = 840.
    const auto* from = &image.rgba[((y0 + y) * image.width + x0) * 4];
    std::copy(from, from + out.width * 4, &out.rgba[y * out.width * 4]);
  }
  return out;
}

// Answers capture, window, screen and running-application calls from KWin and hands accessibility,
// input, files, the pasteboard and launching to `rest_`. It keeps no window state: each query
// calls readKWinDesktop again, so two calls in a row may see different windows, and a number from
// an earlier list may be gone.
class KdeDesktopBackend final : public Backend {
 public:
  explicit KdeDesktopBackend(std::unique_ptr<Backend> rest) : rest_(std::move(rest)) {}

  AccessibilityService& accessibility() override { return rest_->accessibility(); }

  std::optional<Event> createMouseEvent(EventType type, Point location,
                                        MouseButton button) override {
    return rest_->createMouseEvent(type, location, button);
  }
  std::optional<Event> createKeyboardEvent(std::uint16_t keyCode, bool keyDown) override {
    return rest_->createKeyboardEvent(keyCode, keyDown);
  }
  std::optional<Event> createScrollWheelEvent(ScrollEventUnit unit,
                                              std::vector<std::int32_t> wheelDeltas) override {
    return rest_->createScrollWheelEvent(unit, std::move(wheelDeltas));
  }
  void postToPid(Pid pid, const Event& event) override { rest_->postToPid(pid, event); }
  // On X11 the target is told it has the focus while accessibility acts on it; a Wayland
  // client learns of focus only from the compositor, and accessibility reaches it without.
  void actInBackground(Pid, const std::function<void()>& action) override { action(); }
  void post(EventTapLocation location, const Event& event) override {
    rest_->post(location, event);
  }
  std::optional<Point> pointerLocation() override { return rest_->pointerLocation(); }

  std::optional<std::vector<std::string>> contentsOfDirectory(const std::string& path) override {
    return rest_->contentsOfDirectory(path);
  }
  std::string displayName(const std::string& path) override { return rest_->displayName(path); }
  std::optional<Bundle> openBundle(const std::string& path) override {
    return rest_->openBundle(path);
  }
  std::string homeDirectory() override { return rest_->homeDirectory(); }
  std::string temporaryDirectory() override { return rest_->temporaryDirectory(); }

  std::int64_t pasteboardChangeCount() override { return rest_->pasteboardChangeCount(); }
  std::int64_t pasteboardClearContents() override { return rest_->pasteboardClearContents(); }
  bool pasteboardSetString(std::string_view text) override {
    return rest_->pasteboardSetString(text);
  }
  std::optional<std::string> pasteboardString() override { return rest_->pasteboardString(); }

  std::string screenshotToolPath() override { return rest_->screenshotToolPath(); }

  // The first flag is ignored. Applications are derived from the full window list, not the
  // filtered one, so they may include some whose windows are left out above.
  ShareableContent shareableContent(bool, bool onScreenWindowsOnly) override {
    const auto desktop = kde::readKWinDesktop();
    ShareableContent content;
    for (const auto& w : desktop.windows) {
      if (onScreenWindowsOnly && !visible(w)) continue;
      content.windows.push_back({w.number, w.frame});
    }
    content.displays.push_back({kDesktopDisplayId, desktop.screen});
    for (const auto& app : kde::applicationsOf(desktop.windows)) {
      content.applications.push_back({app.bundleIdentifier.value_or(""), app.pid});
    }
    return content;
  }
  bool displayIsMain(std::uint32_t displayID) override { return displayID == kDesktopDisplayId; }

  Image captureImage(const ContentFilter& filter,
                     const StreamConfiguration& configuration) override {
    if (const auto* single = std::get_if<DesktopIndependentWindowFilter>(&filter)) {
      // The number is looked up in a newly read list to get KWin's internal id, and a window that
      // has gone raises ServiceError. `desktop` stays a named local because `window` refers into
      // it.
      const auto desktop = kde::readKWinDesktop();
      const auto& window = windowNumbered(desktop.windows, single->window.windowID);
      return fitImage(kde::captureKWinWindow(window.internalId), configuration);
    }
    // The screen as shown: KWin pictures the whole desktop, which is cut to the display.
    const auto* excludingWindows = std::get_if<DisplayExcludingWindowsFilter>(&filter);
    // Both display filters supply only a frame here; what they exclude stays in the picture.
    // std::get throws std::bad_variant_access if the filter holds some other kind.
    const CaptureDisplay& shown =
        excludingWindows ? excludingWindows->display
                         : std::get<DisplayExcludingApplicationsFilter>(filter).display;
    return fitImage(crop(kde::captureKWinWorkspace(), shown.frame), configuration);
  }
  bool preflightScreenCaptureAccess() override {
    // A ServiceError counts as no access, which also keeps the wait in requestScreenCaptureAccess
    // polling rather than ending it.
    try {
      return kde::screenshotAllowed();
    } catch (const ServiceError&) {
      return false;
    }
  }
  bool requestScreenCaptureAccess() override {
    kde::installHelperDesktopFile();
    // The wait starts once the desktop file is installed and sleeps 200 ms between checks. Access
    // is tested before the deadline, so a success after the last sleep still counts, and a slow
    // check can run past the 5 seconds.
    const auto deadline = std::chrono::steady_clock::now() + kSetupSettles;
    while (!preflightScreenCaptureAccess()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return true;
  }

  // Lists windows that are not visible as well, with onScreen false, in the order of KWin's list.
  std::optional<std::vector<WindowListEntry>> windowList() override {
    std::vector<WindowListEntry> out;
    for (const auto& w : kde::readKWinDesktop().windows) {
      WindowListEntry entry;
      entry.ownerPid = w.pid;
      entry.layer = w.keepAbove ? 3 : 0;
      entry.number = w.number;
      entry.bounds = w.frame;
      entry.name = w.caption;
      entry.onScreen = visible(w);
      // GTK 4 measures from the frame, GTK 3 and Qt from their buffer.
      if (w.native) entry.surfaces = {w.buffer};
      out.push_back(std::move(entry));
    }
    return out;
  }
  std::vector<Screen> screens() override {
    // Only the size is used: an extent at x -1920 with width 3840 becomes a screen from 0 to 3840,
    // whereas shareableContent passes the rectangle on with its origin.
    const Rect extent = kde::readKWinDesktop().screen;
    // Screen space has its origin at the bottom-left; one space for the whole desktop.
    return {Screen{{0, 0, extent.width, extent.height}, 1}};
  }
  std::optional<Screen> mainScreen() override { return screens().front(); }

  std::vector<RunningApplication> runningApplications() override {
    return kde::applicationsOf(kde::readKWinDesktop().windows);
  }
  std::vector<RunningApplication> runningApplications(std::string_view bundleIdentifier) override {
    auto apps = runningApplications();
    // An application without an identifier is dropped too, since an empty optional equals no
    // string.
    std::erase_if(apps, [&](const auto& a) { return a.bundleIdentifier != bundleIdentifier; });
    return apps;
  }
  std::optional<RunningApplication> frontmostApplication() override {
    const auto windows = kde::readKWinDesktop().windows;
    auto active =
        std::find_if(windows.begin(), windows.end(), [](const auto& w) { return w.active; });
    if (active == windows.end()) return std::nullopt;
    return kde::applicationsOf({*active}).front();
  }
  bool activateApplication(Pid pid, bool) override {
    // KWin activates one window at a time: the process's front window.
    const auto windows = kde::readKWinDesktop().windows;
    // Takes the first match, so the choice rests on the list's order. A process without a window
    // gives false and KWin is not asked to activate anything.
    auto front =
        std::find_if(windows.begin(), windows.end(), [&](const auto& w) { return w.pid == pid; });
    return front != windows.end() && kde::activateKWinWindow(*front);
  }
  std::optional<std::string> urlForApplication(std::string_view bundleIdentifier) override {
    return rest_->urlForApplication(bundleIdentifier);
  }
  void openApplication(const std::string& bundlePath, bool activates,
                       OpenCompletion completion) override {
    rest_->openApplication(bundlePath, activates, std::move(completion));
  }

 private:
  // Owned here and dereferenced without a check by the forwarding methods, so it must not be null.
  std::unique_ptr<Backend> rest_;
};

}  // namespace

// A ServiceError while asking the bus reads as KWin not owning the session, so the caller gets an
// answer rather than that exception.
bool kwinOwnsSession() {
  try {
    return kde::kwinOnSessionBus();
  } catch (const ServiceError&) {
    return false;
  }
}

std::unique_ptr<Backend> makeKdeDesktopBackend(std::unique_ptr<Backend> rest) {
  return std::make_unique<KdeDesktopBackend>(std::move(rest));
}

}  // namespace platform
