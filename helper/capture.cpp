/*
 * Takes a picture of one window or of the main display and returns it as Base64 PNG inside a JSON
 * reply. The request thread checks the arguments, then a detached task asks the capture service
 * for its content, picks the window or display in it and captures that, while the request thread
 * waits up to a time limit. A window capture that fails in any way is tried again with the
 * screenshot tool, which writes a file into a private folder that is read back and removed. A
 * display capture has no such second way, so its error goes straight to the caller.
 */
#include "helper/capture.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <boost/json/array.hpp>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/concurrency/detached_task.h"
#include "helper/platform/files.h"
#include "helper/platform/processes.h"
#include "helper/platform/service_error.h"
#include "helper/png/png_base64.h"
#include "helper/png/png_decoder.h"
#include "helper/protocol/helper_error.h"
#include "helper/windows.h"

namespace helper {
namespace {

// The capture service's content, with windows on other Spaces and desktop windows listed.
platform::ShareableContent everything(platform::CaptureService& capture) {
  return capture.shareableContent(/*excludeDesktopWindows=*/false,
                                  /*onScreenWindowsOnly=*/false);
}

// Points × scale in whole pixels, at least one.
std::size_t pixels(double points, double scale) {
  // The product is cut, not rounded: 100.3 points at scale 2 give 200 pixels. The lower limit
  // keeps a tiny or empty frame from asking for a picture of zero size, as 0.3 points at scale 2
  // would.
  return static_cast<std::size_t>(std::max(1.0, std::trunc(points * scale)));
}

std::string encoded(const platform::Image& image) {
  auto text = pngBase64(image);
  if (!text) throw HelperError("encode_failed", "PNG encode failed");
  return std::move(*text);
}

// A private folder (mode 0700) in the user's temporary folder that holds the screenshot tool's
// file: the file's own name is predictable, so in a shared folder another user could plant a
// link there first. Removed with everything in it when the capture ends.
class PrivateFolder {
 public:
  // Creates the folder or throws, so an object that exists has a folder to remove. The name is
  // appended directly to the temporary folder's path, with no separator added here.
  explicit PrivateFolder(platform::FileService& files) {
    std::string name = files.temporaryDirectory() + "velto-cu-capture-XXXXXX";
    // mkdtemp replaces the X characters in place, so the string holds the real folder name only
    // after this call.
    if (!::mkdtemp(name.data())) {
      throw platform::ServiceError("cannot create a folder in " + files.temporaryDirectory() +
                                   ": " + std::strerror(errno));
    }
    path_ = std::move(name);
  }
  ~PrivateFolder() {
    // The error code overload keeps a failed removal from throwing out of the destructor, which
    // would end the process.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // A copy would remove the same folder a second time, perhaps while the other object still uses
  // it.
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Absent when the file cannot be opened, so a tool that reports success without writing a file
// counts as a failure too.
std::optional<platform::Image> readPicture(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                  std::istreambuf_iterator<char>());
  if (file.bad()) return std::nullopt;
  return decodePng(bytes);
}

// What the capture thread hands back: the picture, the display's frame in points, and the
// requested bundle ids that the service really listed.
struct DisplayShot {
  platform::Image image;
  platform::Rect frame;
  std::vector<std::string> included;
};

// The display picture, on the capture thread.
DisplayShot shootDisplay(platform::Desktop& desktop, const std::vector<std::string>& include) {
  auto content = everything(desktop.capture());
  if (content.displays.empty()) throw HelperError("display_not_found", "no display");
  auto display = std::find_if(content.displays.begin(), content.displays.end(), [&](const auto& d) {
    return desktop.capture().displayIsMain(d.displayID);
  });
  // When no display is reported as the main one, the first listed is used; the list is known not
  // to be empty here.
  if (display == content.displays.end()) display = content.displays.begin();

  std::vector<platform::CaptureApplication> others;
  DisplayShot shot;
  // Sorts the applications by whether they were asked for. Requested ids that the service does not
  // list are left out of the reply without an error, and with no request the included list stays
  // empty.
  for (const auto& app : content.applications) {
    if (std::find(include.begin(), include.end(), app.bundleIdentifier) != include.end()) {
      shot.included.push_back(app.bundleIdentifier);
    } else {
      others.push_back(app);
    }
  }
  // The service is told what to leave out, not what to keep, so a request for certain applications
  // excludes the others. Without a request nothing is excluded and the whole display is pictured.
  platform::ContentFilter filter =
      include.empty()
          ? platform::ContentFilter{platform::DisplayExcludingWindowsFilter{*display, {}}}
          : platform::DisplayExcludingApplicationsFilter{*display, others, {}};

  const double scale = backingScale(desktop, display->frame);
  platform::StreamConfiguration configuration;
  // A display of 1440 by 900 points at scale 2 is captured at 2880 by 1800 pixels.
  configuration.width = static_cast<std::size_t>(display->frame.width * scale);
  configuration.height = static_cast<std::size_t>(display->frame.height * scale);
  configuration.showsCursor = true;
  configuration.captureResolution = platform::CaptureResolution::best;
  shot.image = desktop.capture().captureImage(filter, configuration);
  shot.frame = display->frame;
  return shot;
}

// "include_bundle_ids" when it is a list of strings only; anything else asks for no filter.
std::vector<std::string> includeArgument(const Args& args) {
  const auto* value = args.if_contains("include_bundle_ids");
  const auto* list = value ? value->if_array() : nullptr;
  if (!list) return {};
  std::vector<std::string> include;
  for (const auto& item : *list) {
    // One item of another kind discards the names gathered before it as well: ["a", 5] gives the
    // whole display, not a picture of "a" alone. An empty list has the same effect.
    if (!item.is_string()) return {};
    include.emplace_back(item.get_string());
  }
  return include;
}

// Fractions are lost toward zero on either side of the origin: 10.9 becomes 10 and -10.9 becomes
// -10.
boost::json::object rectJSON(const platform::Rect& r) {
  // Casting to an integer truncates toward zero.
  return {{"x", static_cast<std::int64_t>(r.x)},
          {"y", static_cast<std::int64_t>(r.y)},
          {"w", static_cast<std::int64_t>(r.width)},
          {"h", static_cast<std::int64_t>(r.height)}};
}

}  // namespace

platform::Image captureWithSCK(platform::CaptureService& capture, std::uint32_t windowId,
                               double scale, std::chrono::milliseconds timeout) {
  // The id and scale are copied into the task, but the service is held by reference. The task can
  // still be running after a time-out, so the service must outlive it and not just this call.
  auto image = concurrency::runDetachedFor(
      [&capture, windowId, scale] {
        auto content = everything(capture);
        auto window = std::find_if(content.windows.begin(), content.windows.end(),
                                   [&](const auto& w) { return w.windowID == windowId; });
        if (window == content.windows.end()) {
          throw HelperError("sc_window_not_found",
                            "ScreenCaptureKit does not list window " + std::to_string(windowId));
        }
        platform::StreamConfiguration configuration;
        // The size comes from the frame the service reports now, not from the bounds the caller
        // looked up earlier, so a window resized in between is still asked for at its current
        // size.
        configuration.width = pixels(window->frame.width, scale);
        configuration.height = pixels(window->frame.height, scale);
        configuration.showsCursor = false;
        configuration.captureResolution = platform::CaptureResolution::best;
        configuration.scalesToFit = false;
        return capture.captureImage(platform::DesktopIndependentWindowFilter{*window},
                                    configuration);
      },
      timeout);
  if (!image) throw HelperError("capture_timeout", "ScreenCaptureKit capture timed out");
  return std::move(*image);
}

platform::Image captureWithScreencapture(platform::Desktop& desktop, std::uint32_t windowId) {
  // Must stay alive until the picture has been read, because its destructor deletes the file.
  PrivateFolder folder(desktop.files());
  const std::string path = folder.path() + "/velto-cu-" + std::to_string(windowId) + "-" +
                           std::to_string(::getpid()) + ".png";
  // The options silence the shutter sound, leave out the window's shadow and select the window by
  // its id. Without the shadow option the picture would be larger than the window and its pixels
  // would no longer map to the window's points.
  const int status = platform::runProcess(desktop.capture().screenshotToolPath(),
                                          {"-x", "-o", "-l", std::to_string(windowId), path});
  if (status == 0) {
    // An exit status of zero is not enough: a missing or unreadable picture falls through to the
    // same error as a failed run.
    if (auto image = readPicture(path)) return std::move(*image);
  }
  throw HelperError("capture_failed",
                    "screencapture fallback failed (Screen Recording permission? window "
                    "on-screen?)");
}

boost::json::object captureWindow(platform::Desktop& desktop, const Args& args) {
  return captureWindow(desktop, args, kCaptureTimeout);
}

boost::json::object captureWindow(platform::Desktop& desktop, const Args& args,
                                  std::chrono::milliseconds serviceTimeout) {
  const auto bundleId = str(args, "bundleId");
  if (!bundleId) throw HelperError("bad_args", "bundleId required");
  // Lookup and scale stay outside the try block, so a wrong bundle id or window is reported as
  // such and does not start the screenshot tool.
  const auto window = findWindow(desktop, *bundleId, windowIdArgument(args));
  const double scale = backingScale(desktop, window.bounds);

  platform::Image image;
  const char* capturePath = "sckit";
  try {
    image = captureWithSCK(desktop.capture(), window.id, scale, serviceTimeout);
  } catch (...) {
    // Whatever went wrong with the service (time-out, window not listed, no permission), the
    // screenshot tool may still manage; its failure is the one reported.
    image = captureWithScreencapture(desktop, window.id);
    capturePath = "screencapture";
  }
  // Width and height are those of the picture received, since the screenshot tool chooses its own
  // size and is not given the scale.
  return {{"window", windowJSON(window)}, {"scale", scale},
          {"width", image.width},         {"height", image.height},
          {"png_base64", encoded(image)}, {"capture_path", capturePath}};
}

boost::json::object captureDisplayCommand(platform::Desktop& desktop, const Args& args) {
  return captureDisplayCommand(desktop, args, kCaptureTimeout);
}

boost::json::object captureDisplayCommand(platform::Desktop& desktop, const Args& args,
                                          std::chrono::milliseconds timeout) {
  auto shot = concurrency::runDetachedFor(
      [&desktop, include = includeArgument(args)] { return shootDisplay(desktop, include); },
      timeout);
  if (!shot) throw HelperError("capture_timeout", "display capture timed out");
  boost::json::array included(shot->included.begin(), shot->included.end());
  return {{"png_base64", encoded(shot->image)}, {"width", shot->image.width},
          {"height", shot->image.height},       {"display", rectJSON(shot->frame)},
          {"included", std::move(included)},    {"filtering", "native"}};
}

}  // namespace helper
