// The screen-capture service of the X11 desktop.
#include <variant>

#include "helper/platform/image_fit.h"
#include "helper/platform/x11/applications.h"
#include "helper/platform/x11/capture.h"
#include "helper/platform/x11/display.h"
#include "helper/platform/x11/monitors.h"
#include "helper/platform/x11/window_tree.h"
#include "helper/platform/x11/x11_backend.h"

namespace platform {

namespace {

class X11Capture final : public CaptureService {
 public:
  ShareableContent shareableContent(bool excludeDesktopWindows, bool onScreenWindowsOnly) override {
    return x11::SharedDisplay::with([&](Display* display) {
      ShareableContent content;
      for (Window id : x11::clientWindowsFrontToBack(display)) {
        auto window = x11::describeWindow(display, id);
        if (!window.bounds || (excludeDesktopWindows && window.desktop) ||
            (onScreenWindowsOnly && !window.onScreen)) {
          continue;
        }
        content.windows.push_back({static_cast<std::uint32_t>(window.id), *window.bounds});
      }
      for (const auto& monitor : x11::monitors(display)) {
        content.displays.push_back({monitor.id, monitor.frame});
      }
      for (const auto& app : x11::runningApplications(display)) {
        content.applications.push_back({app.bundleIdentifier.value_or(""), app.pid});
      }
      return content;
    });
  }

  bool displayIsMain(std::uint32_t displayID) override {
    return x11::SharedDisplay::with(
        [&](Display* display) { return x11::monitors(display).front().id == displayID; });
  }

  Image captureImage(const ContentFilter& filter,
                     const StreamConfiguration& configuration) override {
    auto content = x11::SharedDisplay::with([&](Display* display) {
      if (const auto* single = std::get_if<DesktopIndependentWindowFilter>(&filter)) {
        return x11::captureWindow(display, single->window.windowID);
      }
      // The screen as shown: windows cannot be left out of a picture of the root window, so
      // the display filters capture everything on the display.
      const auto* excludingWindows = std::get_if<DisplayExcludingWindowsFilter>(&filter);
      const CaptureDisplay& shown =
          excludingWindows ? excludingWindows->display
                           : std::get<DisplayExcludingApplicationsFilter>(filter).display;
      return x11::captureRootArea(display, shown.frame);
    });
    return fitImage(std::move(content), configuration);
  }

  bool preflightScreenCaptureAccess() override {
    return true;  // any client of the X server may read its pixels
  }

  bool requestScreenCaptureAccess() override { return true; }

  std::string screenshotToolPath() override { return VELTO_X11_SCREENCAPTURE_PATH; }
};

}  // namespace

std::unique_ptr<CaptureService> makeX11Capture() {
  return std::make_unique<X11Capture>();
}

}  // namespace platform
