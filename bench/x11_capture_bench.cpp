// "capture_display" and "capture_window" in process on the X11 backend, end to end (capture,
// pixel conversion, PNG, Base64), beside the X server's own transfer of the same pixels in the
// same run: XGetImage over the connection and XShmGetImage into shared memory, both without any
// conversion, and the backend's own read of the screen as RGBA. Run it on a display with a window
// manager and a window of the application named by VELTO_BENCH_BUNDLE (bench/RESULTS.md has the
// command).
#include <benchmark/benchmark.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>
#include <string>

#include "helper/capture.h"
#include "helper/platform/desktops.h"
#include "helper/platform/x11/capture.h"
#include "helper/platform/x11/xlib.h"

namespace {

Display* display() {
  static Display* const connection = XOpenDisplay(nullptr);
  if (!connection) std::abort();
  return connection;
}

// The X11 desktop as the helper composes it; kept, as the helper keeps its own.
platform::Desktop& desktop() {
  static auto& composed = *platform::makeX11AtspiDesktop().release();
  return composed;
}

void reportPixels(benchmark::State& state, unsigned width, unsigned height) {
  state.counters["width"] = width;
  state.counters["height"] = height;
}

void BM_ServerTransferSocket(benchmark::State& state) {
  Display* d = display();
  const int screen = DefaultScreen(d);
  const auto width = static_cast<unsigned>(DisplayWidth(d, screen));
  const auto height = static_cast<unsigned>(DisplayHeight(d, screen));
  for (auto _ : state) {
    XImage* image = XGetImage(d, DefaultRootWindow(d), 0, 0, width, height, AllPlanes, ZPixmap);
    if (!image) std::abort();
    XDestroyImage(image);
  }
  reportPixels(state, width, height);
}

// One segment for the whole run: the least the server's transfer costs.
void BM_ServerTransferShm(benchmark::State& state) {
  Display* d = display();
  const int screen = DefaultScreen(d);
  const auto width = static_cast<unsigned>(DisplayWidth(d, screen));
  const auto height = static_cast<unsigned>(DisplayHeight(d, screen));
  XShmSegmentInfo info{};
  XImage* image =
      XShmCreateImage(d, DefaultVisual(d, screen), static_cast<unsigned>(DefaultDepth(d, screen)),
                      ZPixmap, nullptr, &info, width, height);
  if (!image) std::abort();
  info.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * height,
                      IPC_CREAT | 0600);
  info.shmaddr = image->data = static_cast<char*>(shmat(info.shmid, nullptr, 0));
  if (!XShmAttach(d, &info)) std::abort();
  XSync(d, False);
  shmctl(info.shmid, IPC_RMID, nullptr);
  for (auto _ : state) {
    if (!XShmGetImage(d, DefaultRootWindow(d), image, 0, 0, AllPlanes)) std::abort();
  }
  XShmDetach(d, &info);
  XSync(d, False);
  shmdt(info.shmaddr);
  image->data = nullptr;
  XDestroyImage(image);
  reportPixels(state, width, height);
}

// The backend's read of the whole screen with its conversion to RGBA: the capture without the
// PNG, the Base64 and the hand-over between threads.
void BM_ReadScreenAsRgba(benchmark::State& state) {
  Display* d = display();
  const int screen = DefaultScreen(d);
  const platform::Rect frame{0, 0, static_cast<double>(DisplayWidth(d, screen)),
                             static_cast<double>(DisplayHeight(d, screen))};
  for (auto _ : state) {
    auto image = x11::captureRootArea(d, frame);
    benchmark::DoNotOptimize(image);
  }
}

void BM_CaptureDisplay(benchmark::State& state) {
  std::size_t textBytes = 0;
  for (auto _ : state) {
    const auto reply = helper::captureDisplayCommand(desktop(), {});
    textBytes = reply.at("png_base64").as_string().size();
  }
  state.counters["base64_bytes"] = static_cast<double>(textBytes);
}

void BM_CaptureWindow(benchmark::State& state) {
  const char* bundle = std::getenv("VELTO_BENCH_BUNDLE");
  if (!bundle) {
    state.SkipWithError("VELTO_BENCH_BUNDLE names no application");
    return;
  }
  std::size_t textBytes = 0;
  double width = 0, height = 0;
  for (auto _ : state) {
    const auto reply = helper::captureWindow(desktop(), {{"bundleId", bundle}});
    textBytes = reply.at("png_base64").as_string().size();
    width = reply.at("width").to_number<double>();
    height = reply.at("height").to_number<double>();
  }
  state.counters["base64_bytes"] = static_cast<double>(textBytes);
  state.counters["width"] = width;
  state.counters["height"] = height;
}

BENCHMARK(BM_ServerTransferSocket)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ServerTransferShm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadScreenAsRgba)->Unit(benchmark::kMillisecond)->UseRealTime();
// Captures run on a thread of their own: CPU time is the whole process's.
BENCHMARK(BM_CaptureDisplay)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_CaptureWindow)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
