// velto-x11-screencapture: the X11 desktop's command-line screenshot tool.
//
//   velto-x11-screencapture -x -o -l <window number> <output path>
//
// Writes a PNG of the mapped client window (its client area, one pixel per point). Exit status
// 1 on failure, 2 for a wrong command line. Apart from its usage text it writes nothing: it
// shares the helper's standard streams.
#include <cstdio>
#include <memory>
#include <string>

#include "helper/platform/screenshot_arguments.h"
#include "helper/platform/x11/capture.h"
#include "helper/platform/x11/display.h"
#include "helper/png/png_encoder.h"

namespace {

bool writeFile(const std::vector<std::uint8_t>& bytes, const std::string& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
  return file && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
}

int run(Window window, const std::string& path) {
  auto display = x11::openDisplay();
  auto png = helper::encodePng(x11::captureWindow(display.get(), window));
  return png && writeFile(*png, path) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const auto arguments = platform::parseScreenshotArguments(argc, argv);
  if (!arguments) {
    std::fputs("usage: velto-x11-screencapture -x -o -l <window number> <path>\n", stderr);
    return 2;
  }
  try {
    return run(arguments->window, arguments->path);
  } catch (const std::exception&) {
    return 1;  // no display, or the window is gone or not shown
  }
}
