// Pictures of one application window or of the main display, as Base64 PNG with the geometry
// that relates image pixels to points.
//
// Captures run on a thread of their own while the request thread waits a bounded time; a
// result that arrives later is dropped. Window captures fall back to the command-line
// screenshot tool when the capture service fails.
#pragma once

#include <boost/json/object.hpp>
#include <chrono>
#include <cstdint>

#include "helper/platform/desktop.h"
#include "helper/platform/screen_capture.h"
#include "helper/protocol/args.h"

namespace helper {

// How long one capture may block the request loop.
inline constexpr std::chrono::milliseconds kCaptureTimeout{8000};

// One window through the capture service, at `scale` device pixels per point, wherever the
// window is (covered, on another Space). Raises HelperError "sc_window_not_found" or
// "capture_timeout", or the service's error.
platform::Image captureWithSCK(platform::CaptureService& capture, std::uint32_t windowId,
                               double scale, std::chrono::milliseconds timeout = kCaptureTimeout);

// One on-screen window through the command-line screenshot tool. Raises HelperError
// "capture_failed" when the tool fails or its file is no picture, ServiceError when it cannot
// be started.
platform::Image captureWithScreencapture(platform::Desktop& desktop, std::uint32_t windowId);

// "capture_window": {"window", "scale", "width", "height", "png_base64", "capture_path"}.
boost::json::object captureWindow(platform::Desktop& desktop, const Args& args);
boost::json::object captureWindow(platform::Desktop& desktop, const Args& args,
                                  std::chrono::milliseconds serviceTimeout);

// "capture_display": {"png_base64", "width", "height", "display", "included", "filtering"}.
boost::json::object captureDisplayCommand(platform::Desktop& desktop, const Args& args);
boost::json::object captureDisplayCommand(platform::Desktop& desktop, const Args& args,
                                          std::chrono::milliseconds timeout);

}  // namespace helper
