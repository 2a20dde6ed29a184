/*
 * Asks KWin for a picture over D-Bus, receives the raw pixels through a pipe and turns them into
 * tightly packed RGBA. The three public functions differ only in the method and leading arguments
 * they hand to capture(), which does the exchange. A PipeReader thread drains the pipe while the
 * call is under way; the reply then gives the size, stride and format by which the bytes are read.
 * Order matters: the reader starts before the call, and this process's write ends are closed after
 * it, or the reader would not see the end of the data.
 */
#include "helper/platform/kde/kwin_screenshot.h"

#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <thread>
#include <vector>

#include "helper/platform/kde/session_bus.h"
#include "helper/platform/service_error.h"

namespace platform::kde {
namespace {

// Qt's QImage::Format numbers that KWin sends, each a 32-bit pixel.
enum QImageFormat : std::uint32_t {
  kRgb32 = 4,
  kArgb32 = 5,
  kArgb32Premultiplied = 6,
  // From here on the name gives the order of the bytes in memory, unlike the three formats above,
  // which are packed 32-bit values.
  kRgbx8888 = 16,
  kRgba8888 = 17,
  kRgba8888Premultiplied = 18,
};

// A capture larger than this is no picture of a desktop.
constexpr std::size_t kLargestImageBytes = std::size_t{1} << 30;
// Limits the whole transfer, counted from the start of the reader thread, so the time KWin takes
// to answer the call is part of it.
constexpr int kReadTimeoutMs = 10000;

// Sole owner of a descriptor, with -1 for none. Copying is deleted because two owners would close
// the same number twice, perhaps after it was given to another file. reset() may be repeated,
// which lets capture() close the write end early and the destructor run later.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// A key that is missing or not of type `u` gives 0. For the format that is none of the known
// numbers, so capture() rejects the reply.
std::uint32_t unsignedResult(GVariant* results, const char* key) {
  guint32 value = 0;
  g_variant_lookup(results, key, "u", &value);
  return value;
}

// Reads `fd` to its end on a thread of its own while the call is made: KWin may write the
// pixels before it answers, and a pipe holds far less than a picture.
class PipeReader {
 public:
  explicit PipeReader(int fd) : thread_([this, fd] { run(fd); }) {}
  // Needed when capture() throws before take(): destroying a thread that is still joinable ends
  // the program. The join waits until the pipe ends or the deadline passes.
  ~PipeReader() {
    if (thread_.joinable()) thread_.join();
  }
  // Everything written, once KWin has closed its end; raises when it does not in time.
  std::vector<std::uint8_t> take() {
    // Works once, since the thread is joined and the data moved out. The join also makes
    // `complete_` and `data_` readable here without a lock.
    thread_.join();
    if (!complete_) throw ServiceError("KWin did not send the picture's pixels");
    return std::move(data_);
  }

 private:
  // Sets `complete_` only at end of file. A timeout, a read error or too much data just returns,
  // and take() turns that into an exception on the caller's thread; one thrown here would end the
  // program.
  void run(int fd) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadTimeoutMs);
    std::uint8_t chunk[1 << 16];
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      // Worked out anew each round, so interruptions and small chunks do not extend the limit. It
      // also keeps a negative timeout from poll(), which would mean waiting forever.
      if (left.count() <= 0) return;
      pollfd p{fd, POLLIN, 0};
      const int ready = poll(&p, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return;
      const ssize_t n = read(fd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return;
      if (n == 0) {
        complete_ = true;
        return;
      }
      // Checked before appending, so the buffer holds at most 1 << 30 = 1073741824 bytes however
      // much is written.
      if (data_.size() + static_cast<std::size_t>(n) > kLargestImageBytes) return;
      data_.insert(data_.end(), chunk, chunk + n);
    }
  }

  std::vector<std::uint8_t> data_;
  bool complete_ = false;
  // Must stay the last member: members are initialized in this order, and the thread uses the
  // other two as soon as it starts.
  std::thread thread_;
};

std::array<std::uint8_t, 4> rgbaOf(const std::uint8_t* p, std::uint32_t format) {
  std::uint8_t r, g, b, a;
  if (format == kRgb32 || format == kArgb32 || format == kArgb32Premultiplied) {
    // 0xAARRGGBB in host order, which is little-endian here: B, G, R, A in memory.
    b = p[0], g = p[1], r = p[2], a = p[3];
  } else {
    r = p[0], g = p[1], b = p[2], a = p[3];
  }
  // The fourth byte of these formats carries no alpha, so the pixel is made opaque.
  if (format == kRgb32 || format == kRgbx8888) a = 255;
  // Alpha 0 would divide by zero, and 255 leaves the colours as they are.
  if ((format == kArgb32Premultiplied || format == kRgba8888Premultiplied) && a != 0 && a != 255) {
    auto undo = [a](std::uint8_t c) {
      // Divides by alpha with rounding: c = 64 and a = 128 give (16320 + 64) / 128 = 128. A colour
      // above its alpha would exceed a byte, so 200 with alpha 100 gives 510 and is cut to 255.
      return static_cast<std::uint8_t>(std::min(255, (c * 255 + a / 2) / a));
    };
    r = undo(r), g = undo(g), b = undo(b);
  }
  return {r, g, b, a};
}

// `method` with `leading` (floating values) before the options and the pipe.
Image capture(const char* method, std::initializer_list<GVariant*> leading) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) throw ServiceError("cannot make a pipe for KWin's picture");
  Fd readEnd(ends[0]);
  Fd writeEnd(ends[1]);
  GUnixFDList* fds = g_unix_fd_list_new();
  // The list takes a duplicate of the write end, and `handle` is its index in the list, not a
  // descriptor number. Both the duplicate and `writeEnd` have to be closed after the call.
  const gint handle = g_unix_fd_list_append(fds, writeEnd.get(), nullptr);

  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&options, "{sv}", "include-decoration", g_variant_new_boolean(TRUE));
  g_variant_builder_add(&options, "{sv}", "include-cursor", g_variant_new_boolean(FALSE));
  g_variant_builder_add(&options, "{sv}", "native-resolution", g_variant_new_boolean(FALSE));
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE_TUPLE);
  for (GVariant* argument : leading) g_variant_builder_add_value(&arguments, argument);
  g_variant_builder_add_value(&arguments, g_variant_builder_end(&options));
  g_variant_builder_add(&arguments, "h", handle);

  // Declared after `readEnd`, so it is destroyed first and the thread has ended before its
  // descriptor is closed.
  PipeReader reader(readEnd.get());
  SessionBus bus;
  std::string error;
  Variant reply =
      bus.call("org.kde.KWin.ScreenShot2", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2",
               method, g_variant_builder_end(&arguments), &error, fds);
  g_object_unref(fds);
  // Only KWin's copy may stay open, so that a short write ends in end-of-file here.
  writeEnd.reset();
  if (!reply) throw ServiceError("KWin refused the capture: " + error);

  GVariant* results = g_variant_get_child_value(reply.get(), 0);
  const std::uint32_t width = unsignedResult(results, "width");
  const std::uint32_t height = unsignedResult(results, "height");
  const std::uint32_t stride = unsignedResult(results, "stride");
  const std::uint32_t format = unsignedResult(results, "format");
  const gchar* type = nullptr;
  // `type` points into `results`, so it must be compared before the unref below.
  const bool raw = g_variant_lookup(results, "type", "&s", &type) && std::strcmp(type, "raw") == 0;
  g_variant_unref(results);
  const bool known = format == kRgb32 || format == kArgb32 || format == kArgb32Premultiplied ||
                     format == kRgbx8888 || format == kRgba8888 || format == kRgba8888Premultiplied;
  // Widened to size_t before multiplying, so large 32-bit values do not wrap. A width of 100 needs
  // a stride of at least 400, which together with the length check below keeps each pixel read
  // inside the data.
  if (!raw || !known || stride < std::size_t{width} * 4 ||
      std::size_t{stride} * height > kLargestImageBytes) {
    throw ServiceError("KWin sent a picture in a form the helper does not read");
  }
  const auto data = reader.take();
  if (data.size() < std::size_t{stride} * height) {
    throw ServiceError("KWin sent a picture shorter than it announced");
  }
  Image image;
  image.width = width;
  image.height = height;
  image.rgba.resize(std::size_t{width} * height * 4);
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      // Leaves out the padding at the end of rows. With width 2 and stride 12, the pixel at x = 1,
      // y = 1 is read at byte 16 and written at byte 12.
      const auto pixel = rgbaOf(&data[y * stride + x * 4], format);
      std::copy(pixel.begin(), pixel.end(), &image.rgba[(y * width + x) * 4]);
    }
  }
  return image;
}

}  // namespace

Image captureKWinWindow(const std::string& internalId) {
  return capture("CaptureWindow", {g_variant_new_string(internalId.c_str())});
}

Image captureKWinWorkspace() {
  return capture("CaptureWorkspace", {});
}

bool screenshotAllowed() {
  return capture("CaptureArea", {g_variant_new_int32(0), g_variant_new_int32(0),
                                 g_variant_new_uint32(1), g_variant_new_uint32(1)})
             .width == 1;
}

}  // namespace platform::kde
