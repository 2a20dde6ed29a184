#include "helper/platform/x11/capture.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <bit>
#include <cstring>
#include <memory>
#include <optional>

#include "helper/platform/service_error.h"
#include "helper/platform/x11/window_tree.h"
#include "helper/platform/x11/xlib.h"

namespace x11 {
namespace {

struct ImageDestroyer {
  void operator()(XImage* image) const { XDestroyImage(image); }
};
using XImagePtr = std::unique_ptr<XImage, ImageDestroyer>;

XImagePtr getImage(Display* display, Drawable drawable, int x, int y, unsigned width,
                   unsigned height) {
  return XImagePtr(XGetImage(display, drawable, x, y, width, height, AllPlanes, ZPixmap));
}

// One colour channel of a pixel as 8 bits, whatever the channel's mask.
std::uint8_t channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const int bits = std::popcount(mask);
  const unsigned long value = (pixel & mask) >> shift;
  if (bits >= 8) return static_cast<std::uint8_t>(value >> (bits - 8));
  const unsigned long most = (1UL << bits) - 1;
  return static_cast<std::uint8_t>((value * 255 + most / 2) / most);
}

// The byte of a little-endian 24- or 32-bit pixel that holds the 8-bit channel `mask`, if
// the channel is one whole byte.
std::optional<int> channelByte(const XImage* image, unsigned long mask) {
  if (image->byte_order != LSBFirst ||
      (image->bits_per_pixel != 24 && image->bits_per_pixel != 32) || std::popcount(mask) != 8 ||
      std::countr_zero(mask) % 8 != 0) {
    return std::nullopt;
  }
  const int byte = std::countr_zero(mask) / 8;
  if (byte >= image->bits_per_pixel / 8) return std::nullopt;
  return byte;
}

// `count` 32-bit little-endian pixels with red, green and blue in bits 16, 8 and 0 (the
// layout of 24-bit colour on X servers of little-endian machines), as RGBA: four pixels at a
// step in vector registers, with shifts and masks that every x86-64 processor has (SSE2).
void copyXrgbPixels(const std::uint8_t* from, std::uint8_t* to, std::size_t count) {
  using Words = std::uint32_t __attribute__((vector_size(16)));
  const auto convert = [](auto pixel) {
    return (pixel >> 16 & 0xff) | (pixel & 0xff00) | (pixel & 0xff) << 16 | 0xff000000u;
  };
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    Words pixels;
    std::memcpy(&pixels, from + 4 * i, sizeof pixels);
    const Words rgba = convert(pixels);
    std::memcpy(to + 4 * i, &rgba, sizeof rgba);
  }
  for (; i < count; ++i) {
    std::uint32_t pixel;
    std::memcpy(&pixel, from + 4 * i, 4);
    const std::uint32_t rgba = convert(pixel);
    std::memcpy(to + 4 * i, &rgba, 4);
  }
}

// The pixels of a TrueColor or DirectColor image, opaque. Channels that are whole bytes (the
// usual 24-bit colour) are copied byte by byte; any other layout goes through XGetPixel.
platform::Image toRgba(XImage* image, const Visual* visual) {
  const unsigned long red = image->red_mask ? image->red_mask : visual->red_mask;
  const unsigned long green = image->green_mask ? image->green_mask : visual->green_mask;
  const unsigned long blue = image->blue_mask ? image->blue_mask : visual->blue_mask;
  platform::Image out;
  out.width = static_cast<std::size_t>(image->width);
  out.height = static_cast<std::size_t>(image->height);
  out.rgba.resize(out.width * out.height * 4);
  std::uint8_t* to = out.rgba.data();
  const auto r = channelByte(image, red), g = channelByte(image, green),
             b = channelByte(image, blue);
  if (r && g && b) {
    const std::size_t step = static_cast<std::size_t>(image->bits_per_pixel / 8);
    for (int y = 0; y < image->height; ++y) {
      const auto* from =
          reinterpret_cast<const std::uint8_t*>(image->data) +
          static_cast<std::size_t>(y) * static_cast<std::size_t>(image->bytes_per_line);
      if (step == 4 && *r == 2 && *g == 1 && *b == 0 &&
          std::endian::native == std::endian::little) {
        copyXrgbPixels(from, to, out.width);
        to += out.width * 4;
        continue;
      }
      for (std::size_t x = 0; x < out.width; ++x, from += step) {
        *to++ = from[*r];
        *to++ = from[*g];
        *to++ = from[*b];
        *to++ = 255;
      }
    }
    return out;
  }
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      *to++ = channel(pixel, red);
      *to++ = channel(pixel, green);
      *to++ = channel(pixel, blue);
      *to++ = 255;
    }
  }
  return out;
}

// A shared-memory segment of the process, detached and removed when it goes.
class SharedSegment {
 public:
  explicit SharedSegment(std::size_t size)
      : id_(shmget(IPC_PRIVATE, size, IPC_CREAT | 0600)),
        address_(id_ == -1 ? reinterpret_cast<void*>(-1) : shmat(id_, nullptr, 0)) {}
  ~SharedSegment() {
    if (attached()) shmdt(address_);
    if (id_ != -1) shmctl(id_, IPC_RMID, nullptr);
  }
  SharedSegment(const SharedSegment&) = delete;
  SharedSegment& operator=(const SharedSegment&) = delete;

  bool attached() const { return address_ != reinterpret_cast<void*>(-1); }
  int id() const { return id_; }
  char* address() const { return static_cast<char*>(address_); }

 private:
  int id_;
  void* address_;
};

// The area of `drawable` through the MIT-SHM extension: the server writes the pixels into a
// segment shared with us instead of sending them over the connection. Absent when the server
// has no MIT-SHM or cannot attach the segment (a display on another machine).
std::optional<platform::Image> sharedMemoryCapture(Display* display, Drawable drawable,
                                                   Visual* visual, int depth, int x, int y,
                                                   unsigned width, unsigned height) {
  if (!XShmQueryExtension(display)) return std::nullopt;
  XShmSegmentInfo info{};
  XImagePtr image(XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr,
                                  &info, width, height));
  if (!image) return std::nullopt;
  SharedSegment segment(static_cast<std::size_t>(image->bytes_per_line) *
                        static_cast<std::size_t>(image->height));
  if (!segment.attached()) return std::nullopt;
  info.shmid = segment.id();
  info.shmaddr = image->data = segment.address();
  info.readOnly = False;
  // X errors are ignored process-wide; a failed attach shows as a failed XShmGetImage.
  const bool read =
      XShmAttach(display, &info) && XShmGetImage(display, drawable, image.get(), x, y, AllPlanes);
  XShmDetach(display, &info);
  XSync(display, False);
  std::optional<platform::Image> pixels;
  if (read) pixels = toRgba(image.get(), visual);
  image->data = nullptr;  // the segment's, not XDestroyImage's to free
  return pixels;
}

// The area of `drawable` (whose visual and depth are given): through shared memory where the
// server offers it, else sent over the connection. Absent when the area cannot be read.
std::optional<platform::Image> readArea(Display* display, Drawable drawable, Visual* visual,
                                        int depth, int x, int y, unsigned width, unsigned height) {
  if (auto shared = sharedMemoryCapture(display, drawable, visual, depth, x, y, width, height)) {
    return shared;
  }
  auto image = getImage(display, drawable, x, y, width, height);
  if (!image) return std::nullopt;
  return toRgba(image.get(), visual);
}

bool hasComposite(Display* display) {
  int eventBase = 0, errorBase = 0;
  return XCompositeQueryExtension(display, &eventBase, &errorBase);
}

// The window's pixels from its Composite pixmap: the top-level (the frame, which holds the
// client) is redirected for the time of the read, which keeps its current contents.
std::optional<platform::Image> compositeCapture(Display* display, Window window,
                                                const XWindowAttributes& attributes) {
  const Window top = topLevelAncestor(display, window);
  XWindowAttributes topAttributes;
  int x = 0, y = 0;
  Window child = None;
  if (!XGetWindowAttributes(display, top, &topAttributes) ||
      !XTranslateCoordinates(display, window, top, 0, 0, &x, &y, &child)) {
    return std::nullopt;
  }
  XCompositeRedirectWindow(display, top, CompositeRedirectAutomatic);
  const Pixmap pixmap = XCompositeNameWindowPixmap(display, top);
  XSync(display, False);
  auto image =
      readArea(display, pixmap, topAttributes.visual, topAttributes.depth, x, y,
               static_cast<unsigned>(attributes.width), static_cast<unsigned>(attributes.height));
  XFreePixmap(display, pixmap);
  XCompositeUnredirectWindow(display, top, CompositeRedirectAutomatic);
  XSync(display, False);
  return image;
}

}  // namespace

platform::Image captureWindow(Display* display, Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) {
    throw platform::ServiceError("The window " + std::to_string(window) +
                                 " is no longer available");
  }
  if (attributes.map_state != IsViewable) {
    throw platform::ServiceError("The window " + std::to_string(window) + " is not on screen");
  }
  std::optional<platform::Image> image;
  if (hasComposite(display)) image = compositeCapture(display, window, attributes);
  if (!image) {
    image =
        readArea(display, window, attributes.visual, attributes.depth, 0, 0,
                 static_cast<unsigned>(attributes.width), static_cast<unsigned>(attributes.height));
  }
  if (!image) {
    throw platform::ServiceError("The window " + std::to_string(window) + " could not be captured");
  }
  return std::move(*image);
}

platform::Image captureRootArea(Display* display, const platform::Rect& frame) {
  const int screen = DefaultScreen(display);
  auto image =
      readArea(display, DefaultRootWindow(display), DefaultVisual(display, screen),
               DefaultDepth(display, screen), static_cast<int>(frame.x), static_cast<int>(frame.y),
               static_cast<unsigned>(frame.width), static_cast<unsigned>(frame.height));
  if (!image) throw platform::ServiceError("The display could not be captured");
  return std::move(*image);
}

}  // namespace x11
