// The screen-capture service: what can be captured, content filters, single images, the
// screen-recording permission and the command-line screenshot tool.
//
// The calls are blocking and may take long or never finish (a capture that hangs): run them on
// a thread of their own and wait with a time-out. They are safe to call from any thread.
// Failures (refusal without permission, a window that went away…) raise `ServiceError` with
// the service's description.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "helper/platform/geometry.h"
#include "helper/platform/workspace.h"

namespace platform {

struct CaptureWindow {
  std::uint32_t windowID = 0;  // the window server's number
  Rect frame;                  // global space
};

struct CaptureDisplay {
  std::uint32_t displayID = 0;
  Rect frame;  // global space
};

struct CaptureApplication {
  std::string bundleIdentifier;  // empty when the process has none
  Pid processID = 0;
};

struct ShareableContent {
  std::vector<CaptureWindow> windows;
  std::vector<CaptureDisplay> displays;
  std::vector<CaptureApplication> applications;
};

// One window alone, wherever it is (even on another Space or covered).
struct DesktopIndependentWindowFilter {
  CaptureWindow window;
};
// A display without the listed windows.
struct DisplayExcludingWindowsFilter {
  CaptureDisplay display;
  std::vector<CaptureWindow> excludedWindows;
};
// A display without the listed applications' windows, except the excepted windows.
struct DisplayExcludingApplicationsFilter {
  CaptureDisplay display;
  std::vector<CaptureApplication> excludedApplications;
  std::vector<CaptureWindow> exceptingWindows;
};
using ContentFilter = std::variant<DesktopIndependentWindowFilter, DisplayExcludingWindowsFilter,
                                   DisplayExcludingApplicationsFilter>;

enum class CaptureResolution { automatic, best, nominal };

struct StreamConfiguration {
  std::size_t width = 0;  // pixels of the image
  std::size_t height = 0;
  bool showsCursor = true;
  CaptureResolution captureResolution = CaptureResolution::automatic;
  bool scalesToFit = true;  // false: draw at the content's size, not stretched
};

// An image in 8-bit RGBA, rows top to bottom without padding (`rgba.size()` is
// width × height × 4), alpha not premultiplied.
struct Image {
  std::size_t width = 0;
  std::size_t height = 0;
  std::vector<std::uint8_t> rgba;
};

class CaptureService {
 public:
  virtual ~CaptureService() = default;

  // Everything that can be captured now. `onScreenWindowsOnly` false lists windows on other
  // desktop Spaces and minimized ones too.
  virtual ShareableContent shareableContent(bool excludeDesktopWindows,
                                            bool onScreenWindowsOnly) = 0;

  // Whether the display with `displayID` is the main display.
  virtual bool displayIsMain(std::uint32_t displayID) = 0;

  // Captures one image of `filter`'s content with `configuration`.
  virtual Image captureImage(const ContentFilter& filter,
                             const StreamConfiguration& configuration) = 0;

  // Whether this process may capture the screen; never asks the user.
  virtual bool preflightScreenCaptureAccess() = 0;

  // Asks the user for screen-capture permission when not yet granted; whether it is granted.
  virtual bool requestScreenCaptureAccess() = 0;

  // The executable of the command-line screenshot tool. It takes the arguments
  // "-x" "-o" "-l" <window number> <output path> and writes a PNG of that window.
  virtual std::string screenshotToolPath() = 0;
};

}  // namespace platform
