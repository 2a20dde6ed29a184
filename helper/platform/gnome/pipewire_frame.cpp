/*
 * Takes one still picture out of a running PipeWire video stream and returns it as packed RGBA.
 * The calling thread runs a main loop while PipeWire calls back: the format is settled first, then
 * buffers are looked at until one can be converted. The callbacks share a Capture on the caller's
 * stack, and the one that fills in the image or a failure quits the loop, after which the caller
 * returns or throws.
 */
#include "helper/platform/gnome/pipewire_frame.h"

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "helper/platform/service_error.h"

namespace platform::gnome {
namespace {

// The callbacks run inside pw_main_loop_run on the calling thread, so there is no lock. loop and
// stream are borrowed from the owners in firstPipeWireFrame.
struct Capture {
  pw_main_loop* loop = nullptr;
  pw_stream* stream = nullptr;
  spa_video_info_raw format{};
  bool haveFormat = false;
  std::optional<Image> image;
  std::string failure;
};

// Byte offsets of red, green and blue in a 4-byte pixel of the formats offered below.
struct Channels {
  int r, g, b;
  bool hasAlpha;
};

// The offsets follow the byte order in memory: a BGRx pixel with the bytes 10, 20, 30, 0 has red
// at offset 2 and comes out as 30, 20, 10, 255. A format outside the four offered gives nullopt,
// and onProcess then skips the frame.
std::optional<Channels> channelsOf(spa_video_format format) {
  switch (format) {
    case SPA_VIDEO_FORMAT_BGRx:
      return Channels{2, 1, 0, false};
    case SPA_VIDEO_FORMAT_BGRA:
      return Channels{2, 1, 0, true};
    case SPA_VIDEO_FORMAT_RGBx:
      return Channels{0, 1, 2, false};
    case SPA_VIDEO_FORMAT_RGBA:
      return Channels{0, 1, 2, true};
    default:
      return std::nullopt;
  }
}

// A null param means that the format was cleared. haveFormat is set only after a raw video format
// has parsed, so onProcess converts nothing before a size is negotiated.
void onParamChanged(void* data, uint32_t id, const spa_pod* param) {
  auto& capture = *static_cast<Capture*>(data);
  if (!param || id != SPA_PARAM_Format) return;
  uint32_t mediaType = 0, mediaSubtype = 0;
  if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 || mediaType != SPA_MEDIA_TYPE_video ||
      mediaSubtype != SPA_MEDIA_SUBTYPE_raw) {
    return;
  }
  if (spa_format_video_raw_parse(param, &capture.format) < 0) return;
  capture.haveFormat = true;

  // Shared memory only: there is no GPU to share buffers with.
  std::uint8_t buffer[256];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
  const spa_pod* params[1];
  params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
      SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
  pw_stream_update_params(capture.stream, params, 1);
}

// A frame that is corrupted, empty or of unknown layout is passed over and the loop waits for the
// next. Each dequeued buffer is queued again, converted or not, or the stream would run out of
// them.
void onProcess(void* data) {
  auto& capture = *static_cast<Capture*>(data);
  pw_buffer* taken = pw_stream_dequeue_buffer(capture.stream);
  if (!taken) return;
  const spa_buffer* buffer = taken->buffer;
  const auto channels = channelsOf(capture.format.format);
  const spa_data& plane = buffer->datas[0];
  const auto* header = static_cast<const spa_meta_header*>(
      spa_buffer_find_meta_data(buffer, SPA_META_Header, sizeof(spa_meta_header)));
  const bool corrupted = header && (header->flags & SPA_META_HEADER_FLAG_CORRUPTED);
  const std::size_t width = capture.format.size.width, height = capture.format.size.height;
  if (!capture.image && capture.haveFormat && channels && !corrupted && plane.data && plane.chunk &&
      plane.chunk->size > 0 && width > 0 && height > 0) {
    // Without a positive stride the rows are taken to be packed, so 1280 pixels make 5120 bytes.
    const auto stride =
        plane.chunk->stride > 0 ? static_cast<std::size_t>(plane.chunk->stride) : width * 4;
    // The last row needs its pixels but not its padding. At 1366 x 768 with a stride of 5504, the
    // plane must hold 5504 * 767 + 5464 = 4227032 bytes after the offset.
    if (plane.chunk->offset + stride * (height - 1) + width * 4 <= plane.maxsize) {
      Image image{width, height, std::vector<std::uint8_t>(width * height * 4)};
      const auto* source = static_cast<const std::uint8_t*>(plane.data) + plane.chunk->offset;
      for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* row = source + y * stride;
        std::uint8_t* out = image.rgba.data() + y * width * 4;
        for (std::size_t x = 0; x < width; ++x, row += 4, out += 4) {
          out[0] = row[channels->r];
          out[1] = row[channels->g];
          out[2] = row[channels->b];
          out[3] = channels->hasAlpha ? row[3] : 255;
        }
      }
      capture.image = std::move(image);
    }
  }
  pw_stream_queue_buffer(capture.stream, taken);
  if (capture.image) pw_main_loop_quit(capture.loop);
}

// UNCONNECTED ends the wait too; without the quit the caller would sit in the loop until the timer
// fired.
void onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char* error) {
  auto& capture = *static_cast<Capture*>(data);
  if (state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED) {
    capture.failure = error ? error : "the stream was disconnected";
    pw_main_loop_quit(capture.loop);
  }
}

void onTimeout(void* data, uint64_t) {
  auto& capture = *static_cast<Capture*>(data);
  capture.failure = "no frame arrived in time";
  pw_main_loop_quit(capture.loop);
}

const pw_stream_events kStreamEvents = [] {
  pw_stream_events events{};
  events.version = PW_VERSION_STREAM_EVENTS;
  events.state_changed = onStateChanged;
  events.param_changed = onParamChanged;
  events.process = onProcess;
  return events;
}();

}  // namespace

Image firstPipeWireFrame(std::uint32_t nodeId, std::chrono::milliseconds limit) {
  static std::once_flag initialised;
  std::call_once(initialised, [] { pw_init(nullptr, nullptr); });

  Capture capture;
  // The owners are declared in the order loop, context, core, stream, so they are destroyed in
  // reverse, each before the one it was created from.
  std::unique_ptr<pw_main_loop, decltype(&pw_main_loop_destroy)> loop(pw_main_loop_new(nullptr),
                                                                      pw_main_loop_destroy);
  if (!loop) throw ServiceError("PipeWire: cannot create a loop");
  capture.loop = loop.get();
  std::unique_ptr<pw_context, decltype(&pw_context_destroy)> context(
      pw_context_new(pw_main_loop_get_loop(loop.get()), nullptr, 0), pw_context_destroy);
  if (!context) throw ServiceError("PipeWire: cannot create a context");
  pw_core* core = pw_context_connect(context.get(), nullptr, 0);
  if (!core) throw ServiceError("PipeWire: cannot connect to the PipeWire daemon");
  std::unique_ptr<pw_core, decltype(&pw_core_disconnect)> coreOwner(core, pw_core_disconnect);

  pw_properties* properties = pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
                                                "Capture", PW_KEY_MEDIA_ROLE, "Screen", nullptr);
  std::unique_ptr<pw_stream, decltype(&pw_stream_destroy)> stream(
      pw_stream_new(core, "velto-capture", properties), pw_stream_destroy);
  if (!stream) throw ServiceError("PipeWire: cannot create a stream");
  capture.stream = stream.get();
  spa_hook listener{};
  pw_stream_add_listener(stream.get(), &listener, &kStreamEvents, &capture);

  std::uint8_t buffer[1024];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
  const spa_rectangle smallest = SPA_RECTANGLE(1, 1), largest = SPA_RECTANGLE(16384, 16384),
                      usual = SPA_RECTANGLE(1280, 800);
  const spa_fraction noRate = SPA_FRACTION(0, 1), rate = SPA_FRACTION(30, 1),
                     fastest = SPA_FRACTION(1000, 1);
  const spa_pod* params[1];
  // In a choice the default comes first and the alternatives follow, hence BGRx twice and a count
  // of 5 for four formats. The ranges give default, minimum and maximum; a minimum rate of 0/1
  // admits streams without a fixed rate.
  params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
      SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
      SPA_FORMAT_VIDEO_format,
      SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                             SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
      SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&usual, &smallest, &largest),
      SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&rate, &noRate, &fastest)));
  // MAP_BUFFERS has PipeWire map the memory, so that onProcess finds a pointer in plane.data.
  const auto flags =
      static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS);
  if (pw_stream_connect(stream.get(), PW_DIRECTION_INPUT, nodeId, flags, params, 1) < 0) {
    throw ServiceError("PipeWire: cannot connect to the recorded stream");
  }

  spa_source* timer = pw_loop_add_timer(pw_main_loop_get_loop(loop.get()), onTimeout, &capture);
  // A limit of 1500 ms becomes 1 s and 500000000 ns. The zero interval makes the timer fire only
  // once.
  timespec after{static_cast<time_t>(limit.count() / 1000),
                 static_cast<long>(limit.count() % 1000) * 1000000L};
  timespec never{0, 0};
  pw_loop_update_timer(pw_main_loop_get_loop(loop.get()), timer, &after, &never, false);
  pw_main_loop_run(loop.get());
  pw_loop_destroy_source(pw_main_loop_get_loop(loop.get()), timer);
  spa_hook_remove(&listener);
  pw_stream_disconnect(stream.get());

  if (!capture.image) throw ServiceError("PipeWire: " + capture.failure);
  return std::move(*capture.image);
}

}  // namespace platform::gnome
