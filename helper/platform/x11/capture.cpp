#include "helper/platform/x11/capture.h"

#include <bit>
#include <memory>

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

// The pixels of a TrueColor or DirectColor image, opaque.
platform::Image toRgba(XImage* image, const Visual* visual) {
  const unsigned long red = image->red_mask ? image->red_mask : visual->red_mask;
  const unsigned long green = image->green_mask ? image->green_mask : visual->green_mask;
  const unsigned long blue = image->blue_mask ? image->blue_mask : visual->blue_mask;
  platform::Image out;
  out.width = static_cast<std::size_t>(image->width);
  out.height = static_cast<std::size_t>(image->height);
  out.rgba.resize(out.width * out.height * 4);
  std::uint8_t* to = out.rgba.data();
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

bool hasComposite(Display* display) {
  int eventBase = 0, errorBase = 0;
  return XCompositeQueryExtension(display, &eventBase, &errorBase);
}

// The window's pixels from its Composite pixmap: the top-level (the frame, which holds the
// client) is redirected for the time of the read, which keeps its current contents.
XImagePtr compositeImage(Display* display, Window window, const XWindowAttributes& attributes,
                         Visual*& visual) {
  XImagePtr none;
  const Window top = topLevelAncestor(display, window);
  XWindowAttributes topAttributes;
  int x = 0, y = 0;
  Window child = None;
  if (!XGetWindowAttributes(display, top, &topAttributes) ||
      !XTranslateCoordinates(display, window, top, 0, 0, &x, &y, &child)) {
    return none;
  }
  XCompositeRedirectWindow(display, top, CompositeRedirectAutomatic);
  const Pixmap pixmap = XCompositeNameWindowPixmap(display, top);
  XSync(display, False);
  auto image = getImage(display, pixmap, x, y, static_cast<unsigned>(attributes.width),
                        static_cast<unsigned>(attributes.height));
  XFreePixmap(display, pixmap);
  XCompositeUnredirectWindow(display, top, CompositeRedirectAutomatic);
  XSync(display, False);
  visual = topAttributes.visual;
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
  Visual* visual = attributes.visual;
  XImagePtr image;
  if (hasComposite(display)) image = compositeImage(display, window, attributes, visual);
  if (!image) {
    visual = attributes.visual;
    image = getImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                     static_cast<unsigned>(attributes.height));
  }
  if (!image) {
    throw platform::ServiceError("The window " + std::to_string(window) + " could not be captured");
  }
  return toRgba(image.get(), visual);
}

platform::Image captureRootArea(Display* display, const platform::Rect& frame) {
  const Window root = DefaultRootWindow(display);
  auto image = getImage(display, root, static_cast<int>(frame.x), static_cast<int>(frame.y),
                        static_cast<unsigned>(frame.width), static_cast<unsigned>(frame.height));
  if (!image) throw platform::ServiceError("The display could not be captured");
  return toRgba(image.get(), DefaultVisual(display, DefaultScreen(display)));
}

platform::Image fitImage(platform::Image content,
                         const platform::StreamConfiguration& configuration) {
  const std::size_t width = configuration.width ? configuration.width : content.width;
  const std::size_t height = configuration.height ? configuration.height : content.height;
  if ((width == content.width && height == content.height) || content.width == 0 ||
      content.height == 0) {
    return content;
  }
  platform::Image out;
  out.width = width;
  out.height = height;
  out.rgba.assign(width * height * 4, 0);
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      std::size_t fromX = x, fromY = y;
      if (configuration.scalesToFit) {
        // Nearest neighbour: each output pixel takes the content pixel under its centre.
        fromX = std::min(content.width - 1, (2 * x + 1) * content.width / (2 * width));
        fromY = std::min(content.height - 1, (2 * y + 1) * content.height / (2 * height));
      } else if (x >= content.width || y >= content.height) {
        continue;
      }
      const auto* from = &content.rgba[(fromY * content.width + fromX) * 4];
      std::copy(from, from + 4, &out.rgba[(y * width + x) * 4]);
    }
  }
  return out;
}

}  // namespace x11
