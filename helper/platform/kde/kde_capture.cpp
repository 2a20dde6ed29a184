// KWin's screenshots as the capture service.
#include <algorithm>
#include <chrono>
#include <thread>
#include <variant>

#include "helper/platform/image_fit.h"
#include "helper/platform/kde/applications.h"
#include "helper/platform/kde/kde_backend.h"
#include "helper/platform/kde/kwin_screenshot.h"
#include "helper/platform/kde/kwin_windows.h"
#include "helper/platform/kde/plasma_setup.h"
#include "helper/platform/service_error.h"

namespace platform {
namespace {

// KWin has one coordinate space for every output; the helper names it display 1.
constexpr std::uint32_t kDesktopDisplayId = 1;
// KWin reads the rebuilt desktop-file cache within a second or two.
constexpr auto kSetupSettles = std::chrono::seconds(5);

Image crop(const Image& image, const Rect& area) {
  const auto x0 = static_cast<std::size_t>(std::max(0.0, area.x));
  const auto y0 = static_cast<std::size_t>(std::max(0.0, area.y));
  const auto x1 =
      std::min(image.width, static_cast<std::size_t>(std::max(0.0, area.x + area.width)));
  const auto y1 =
      std::min(image.height, static_cast<std::size_t>(std::max(0.0, area.y + area.height)));
  Image out;
  if (x1 <= x0 || y1 <= y0) return out;
  out.width = x1 - x0;
  out.height = y1 - y0;
  out.rgba.resize(out.width * out.height * 4);
  for (std::size_t y = 0; y < out.height; ++y) {
    const auto* from = &image.rgba[((y0 + y) * image.width + x0) * 4];
    std::copy(from, from + out.width * 4, &out.rgba[y * out.width * 4]);
  }
  return out;
}

// A window's picture as KWin sends it covers the client's buffer when that is larger than the
// frame (client-side shadows: GTK's windows), and the frame otherwise (KWin's decoration): the
// frame is cut out of the first.
Image framePicture(const Image& picture, const kde::KWinWindow& window) {
  const bool wholeBuffer = static_cast<double>(picture.width) == window.buffer.width &&
                           static_cast<double>(picture.height) == window.buffer.height;
  if (!wholeBuffer ||
      (window.buffer.width == window.frame.width && window.buffer.height == window.frame.height)) {
    return picture;
  }
  return crop(picture, {window.frame.x - window.buffer.x, window.frame.y - window.buffer.y,
                        window.frame.width, window.frame.height});
}

// KWin's screenshots; `requestScreenCaptureAccess` does Plasma's set-up (plasma_setup.h).
class KdeCapture final : public CaptureService {
 public:
  ShareableContent shareableContent(bool excludeDesktopWindows, bool onScreenWindowsOnly) override;
  bool displayIsMain(std::uint32_t displayID) override;
  Image captureImage(const ContentFilter& filter,
                     const StreamConfiguration& configuration) override;
  bool preflightScreenCaptureAccess() override;
  bool requestScreenCaptureAccess() override;
  std::string screenshotToolPath() override;
};

ShareableContent KdeCapture::shareableContent(bool, bool onScreenWindowsOnly) {
  const auto desktop = kde::readKWinDesktop();
  ShareableContent content;
  for (const auto& w : desktop.windows) {
    if (onScreenWindowsOnly && !kde::visible(w)) continue;
    content.windows.push_back({w.number, w.frame});
  }
  content.displays.push_back({kDesktopDisplayId, desktop.screen});
  for (const auto& app : kde::applicationsOf(desktop.windows)) {
    content.applications.push_back({app.bundleIdentifier.value_or(""), app.pid});
  }
  return content;
}

bool KdeCapture::displayIsMain(std::uint32_t displayID) {
  return displayID == kDesktopDisplayId;
}

Image KdeCapture::captureImage(const ContentFilter& filter,
                               const StreamConfiguration& configuration) {
  if (const auto* single = std::get_if<DesktopIndependentWindowFilter>(&filter)) {
    const auto windows = kde::readKWinDesktop().windows;
    auto window = std::find_if(windows.begin(), windows.end(),
                               [&](const auto& w) { return w.number == single->window.windowID; });
    if (window == windows.end()) {
      throw ServiceError("The window " + std::to_string(single->window.windowID) +
                         " is no longer available");
    }
    return fitImage(framePicture(kde::captureKWinWindow(window->internalId), *window),
                    configuration);
  }
  // The screen as shown: KWin pictures the whole desktop, which is cut to the display.
  const auto* excludingWindows = std::get_if<DisplayExcludingWindowsFilter>(&filter);
  const CaptureDisplay& shown = excludingWindows
                                    ? excludingWindows->display
                                    : std::get<DisplayExcludingApplicationsFilter>(filter).display;
  return fitImage(crop(kde::captureKWinWorkspace(), shown.frame), configuration);
}

bool KdeCapture::preflightScreenCaptureAccess() {
  try {
    // An outdated desktop file (another build's interfaces) is set up again when asked.
    return kde::helperDesktopFileCurrent() && kde::screenshotAllowed();
  } catch (const ServiceError&) {
    return false;
  }
}

bool KdeCapture::requestScreenCaptureAccess() {
  kde::installHelperDesktopFile();
  const auto deadline = std::chrono::steady_clock::now() + kSetupSettles;
  while (!preflightScreenCaptureAccess()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return true;
}

std::string KdeCapture::screenshotToolPath() {
  // Asked only when KWin's own capture failed: most often because it does not know the helper.
  throw ServiceError(
      "KWin did not capture the window; it captures for the helper once `permissions` with "
      "\"prompt\": true has installed the helper's desktop file");
}

}  // namespace

std::unique_ptr<CaptureService> makeKdeCapture() {
  return std::make_unique<KdeCapture>();
}

}  // namespace platform
