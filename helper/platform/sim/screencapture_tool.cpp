// velto-sim-screencapture: the simulated desktop's command-line screenshot tool.
//
//   velto-sim-screencapture -x -o -l <window number> <output path>
//
// Writes a PNG of the on-screen window, at the backing scale of the screen that shows its
// centre, as the scene (VELTO_SIM_SCENE) describes it; "screencaptureTool" in the scene can
// make it fail instead. Exit status 1 on failure. Apart from its usage text it writes nothing: it
// shares the helper's standard streams.
#include <spng.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "helper/platform/screenshot_arguments.h"
#include "helper/platform/sim/desktop.h"
#include "helper/platform/sim/render.h"

namespace {

double scaleFor(const sim::Scene& scene, const platform::Rect& bounds) {
  double primaryHeight = scene.screens.empty() ? 0 : scene.screens.front().screen.frame.height;
  platform::Point centre{bounds.midX(), primaryHeight - bounds.midY()};
  for (const auto& s : scene.screens) {
    if (s.screen.frame.contains(centre)) return s.screen.backingScaleFactor;
  }
  for (const auto& s : scene.screens) {
    if (s.main) return s.screen.backingScaleFactor;
  }
  return scene.screens.empty() ? 2 : scene.screens.front().screen.backingScaleFactor;
}

bool writePng(const platform::Image& image, const std::string& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!file) return false;
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
  if (!ctx) return false;
  spng_ihdr ihdr{};
  ihdr.width = static_cast<std::uint32_t>(image.width);
  ihdr.height = static_cast<std::uint32_t>(image.height);
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  return spng_set_png_file(ctx.get(), file.get()) == 0 && spng_set_ihdr(ctx.get(), &ihdr) == 0 &&
         spng_encode_image(ctx.get(), image.rgba.data(), image.rgba.size(), SPNG_FMT_PNG,
                           SPNG_ENCODE_FINALIZE) == 0;
}

int run(std::uint32_t number, const std::string& path) {
  struct Shot {
    sim::ToolOutcome outcome;
    std::optional<platform::Image> image;
  };
  auto shot = sim::Desktop::with([&](sim::Scene& scene) {
    Shot s{scene.tool, std::nullopt};
    auto now = sim::Clock::now();
    auto windows = sim::listedSceneWindows(scene, now);
    auto entries = sim::listedWindows(scene, now);
    for (std::size_t i = 0; i < windows.size(); ++i) {
      const auto& e = entries[i];
      if (e.number != number || !e.bounds || !e.onScreen.value_or(false)) continue;
      double scale = scaleFor(scene, *e.bounds);
      auto width = static_cast<std::size_t>(std::max(1.0, std::floor(e.bounds->width * scale)));
      auto height = static_cast<std::size_t>(std::max(1.0, std::floor(e.bounds->height * scale)));
      s.image = sim::renderWindow(windows[i]->color, *e.bounds, width, height);
      break;
    }
    return s;
  });
  switch (shot.outcome) {
    case sim::ToolOutcome::fail:
      return 1;
    case sim::ToolOutcome::nofile:
      return 0;
    case sim::ToolOutcome::garbage: {
      std::FILE* f = std::fopen(path.c_str(), "wb");
      if (!f) return 1;
      std::fputs("this is not a picture\n", f);
      std::fclose(f);
      return 0;
    }
    case sim::ToolOutcome::image:
      break;
  }
  if (!shot.image) return 1;  // not an on-screen window
  return writePng(*shot.image, path) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const auto arguments = platform::parseScreenshotArguments(argc, argv);
  if (!arguments) {
    std::fputs("usage: velto-sim-screencapture -x -o -l <window number> <path>\n", stderr);
    return 2;
  }
  try {
    return run(arguments->window, arguments->path);
  } catch (const std::exception&) {
    return 1;  // a broken scene
  }
}
