/*
 * Drives libspng over a memory buffer in a fixed order (attach the bytes, read the header, ask for
 * the output size, decode), where a failing step yields nullopt and the smart pointer frees the
 * context.
 */
#include "helper/png/png_decoder.h"

#include <spng.h>

#include <memory>

namespace helper {

std::optional<platform::Image> decodePng(std::span<const std::uint8_t> bytes) {
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(0), spng_ctx_free);
  if (!ctx) return std::nullopt;
  // Screenshot tools write CRC-correct files; a bad CRC means a damaged file, so keep checking.
  if (spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size()) != 0) return std::nullopt;
  spng_ihdr ihdr{};
  if (spng_get_ihdr(ctx.get(), &ihdr) != 0) return std::nullopt;
  std::size_t size = 0;
  if (spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size) != 0) return std::nullopt;
  platform::Image image;
  image.width = ihdr.width;
  image.height = ihdr.height;
  image.rgba.resize(size);
  // SPNG_DECODE_TRNS applies a tRNS chunk, so transparency stored outside the pixels also ends up
  // in the alpha byte.
  if (spng_decode_image(ctx.get(), image.rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) !=
      0) {
    return std::nullopt;
  }
  return image;
}

}  // namespace helper
