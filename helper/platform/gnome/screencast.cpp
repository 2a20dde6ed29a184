#include "helper/platform/gnome/screencast.h"

#include <optional>

#include "helper/platform/gnome/pipewire_frame.h"
#include "helper/platform/gnome/session_bus.h"
#include "helper/platform/service_error.h"

namespace platform::gnome {
namespace {

constexpr const char* kService = "org.gnome.Mutter.ScreenCast";
constexpr const char* kSessionInterface = "org.gnome.Mutter.ScreenCast.Session";
constexpr guint32 kCursorHidden = 0;

std::string objectPath(const Variant& reply) {
  const gchar* path = nullptr;
  g_variant_get(reply.get(), "(&o)", &path);
  return path;
}

// Runs a private main context on this thread for the time of one recording, so that the
// stream's signal reaches us here and nowhere else.
class ThreadContext {
 public:
  ThreadContext() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_); }
  ~ThreadContext() {
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }
  ThreadContext(const ThreadContext&) = delete;
  ThreadContext& operator=(const ThreadContext&) = delete;
  // Dispatches what is ready, waiting for something when nothing is.
  void iterate() { g_main_context_iteration(context_, TRUE); }
  GMainContext* get() const { return context_; }

 private:
  GMainContext* context_;
};

void onStreamAdded(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                   GVariant* parameters, gpointer data) {
  guint32 node = 0;
  g_variant_get(parameters, "(u)", &node);
  *static_cast<std::optional<std::uint32_t>*>(data) = node;
}

gboolean onWaitOver(gpointer data) {
  *static_cast<bool*>(data) = true;
  return G_SOURCE_REMOVE;
}

// Watches `stream` for its PipeWire node while `context` runs; unsubscribed when it goes.
class NodeWatch {
 public:
  NodeWatch(GDBusConnection* bus, const std::string& stream)
      : bus_(bus),
        subscription_(g_dbus_connection_signal_subscribe(
            bus, kService, "org.gnome.Mutter.ScreenCast.Stream", "PipeWireStreamAdded",
            stream.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE, onStreamAdded, &node_, nullptr)) {}
  ~NodeWatch() { g_dbus_connection_signal_unsubscribe(bus_, subscription_); }
  NodeWatch(const NodeWatch&) = delete;
  NodeWatch& operator=(const NodeWatch&) = delete;
  const std::optional<std::uint32_t>& node() const { return node_; }

 private:
  GDBusConnection* bus_;
  std::optional<std::uint32_t> node_;
  guint subscription_;
};

class Timer {
 public:
  Timer(GMainContext* context, std::chrono::milliseconds limit)
      : source_(g_timeout_source_new(static_cast<guint>(limit.count()))) {
    g_source_set_callback(source_, onWaitOver, &over_, nullptr);
    g_source_attach(source_, context);
  }
  ~Timer() {
    g_source_destroy(source_);
    g_source_unref(source_);
  }
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  bool over() const { return over_; }

 private:
  GSource* source_;
  bool over_ = false;
};

// Starts `session` after watching `stream` for its PipeWire node; the node's id.
std::uint32_t startAndWaitForNode(GDBusConnection* bus, const std::string& session,
                                  const std::string& stream, std::chrono::milliseconds limit) {
  ThreadContext context;
  NodeWatch watch(bus, stream);
  Timer timer(context.get(), limit);
  call(bus, kService, session.c_str(), kSessionInterface, "Start", nullptr, "()");
  while (!watch.node() && !timer.over()) context.iterate();
  if (!watch.node()) throw ServiceError("the screen-cast stream gave no PipeWire node in time");
  return *watch.node();
}

// One session of the screen-cast service, stopped when it goes.
class CastSession {
 public:
  explicit CastSession(GDBusConnection* bus)
      : bus_(bus),
        path_(objectPath(call(bus, kService, "/org/gnome/Mutter/ScreenCast",
                              "org.gnome.Mutter.ScreenCast", "CreateSession",
                              g_variant_new_parsed("(@a{sv} {},)"), "(o)"))) {}
  ~CastSession() {
    try {
      call(bus_, kService, path_.c_str(), kSessionInterface, "Stop", nullptr, "()");
    } catch (const ServiceError&) {
      // Mutter ends a session whose client has gone, so a failed stop leaves nothing behind.
    }
  }
  CastSession(const CastSession&) = delete;
  CastSession& operator=(const CastSession&) = delete;

  const std::string& path() const { return path_; }

 private:
  GDBusConnection* bus_;
  std::string path_;
};

Image recordStream(GDBusConnection* bus, const CastSession& session, const std::string& stream,
                   std::chrono::milliseconds limit) {
  const auto started = std::chrono::steady_clock::now();
  const auto node = startAndWaitForNode(bus, session.path(), stream, limit);
  const auto left = limit - std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - started);
  return firstPipeWireFrame(node, std::max(left, std::chrono::milliseconds(1)));
}

GVariant* streamProperties(std::optional<std::uint64_t> windowId) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&builder, "{sv}", "cursor-mode", g_variant_new_uint32(kCursorHidden));
  if (windowId) {
    g_variant_builder_add(&builder, "{sv}", "window-id",
                          g_variant_new_uint64(static_cast<guint64>(*windowId)));
  }
  return g_variant_builder_end(&builder);
}

}  // namespace

Image recordOneFrame(GDBusConnection* bus, const RecordedWindow& window,
                     std::chrono::milliseconds limit) {
  CastSession session(bus);
  const auto stream =
      objectPath(call(bus, kService, session.path().c_str(), kSessionInterface, "RecordWindow",
                      g_variant_new("(@a{sv})", streamProperties(window.windowId)), "(o)"));
  return recordStream(bus, session, stream, limit);
}

Image recordOneFrame(GDBusConnection* bus, const RecordedMonitor& monitor,
                     std::chrono::milliseconds limit) {
  CastSession session(bus);
  const auto stream = objectPath(
      call(bus, kService, session.path().c_str(), kSessionInterface, "RecordMonitor",
           g_variant_new("(s@a{sv})", monitor.connector.c_str(), streamProperties(std::nullopt)),
           "(o)"));
  return recordStream(bus, session, stream, limit);
}

std::vector<MonitorPlacement> monitorPlacements(GDBusConnection* bus) {
  // (u a((ssss)a(siiddada{sv})a{sv}) a(iiduba(ssss)a{sv}) a{sv}): the physical monitors with
  // their modes, then the logical monitors, which say where they lie, at which scale, which is
  // primary and which connectors they show.
  auto reply = call(bus, "org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
                    "org.gnome.Mutter.DisplayConfig", "GetCurrentState", nullptr, nullptr);
  Variant physical(g_variant_get_child_value(reply.get(), 1));
  Variant logical(g_variant_get_child_value(reply.get(), 2));

  // The current mode's size in pixels of the monitor on `connector`.
  auto currentMode = [&](const std::string& connector) -> std::optional<Size> {
    GVariantIter monitors;
    g_variant_iter_init(&monitors, physical.get());
    GVariant* monitor = nullptr;
    while ((monitor = g_variant_iter_next_value(&monitors))) {
      Variant owned(monitor);
      const gchar* name = nullptr;
      GVariantIter* modes = nullptr;
      g_variant_get(monitor, "((&s&s&s&s)a(siiddada{sv})@a{sv})", &name, nullptr, nullptr, nullptr,
                    &modes, nullptr);
      std::optional<Size> size;
      const gchar* id = nullptr;
      gint32 width = 0, height = 0;
      gdouble rate = 0, preferred = 0;
      GVariant* properties = nullptr;
      while (g_variant_iter_next(modes, "(&siidd@ad@a{sv})", &id, &width, &height, &rate,
                                 &preferred, nullptr, &properties)) {
        gboolean current = FALSE;
        g_variant_lookup(properties, "is-current", "b", &current);
        g_variant_unref(properties);
        if (current && name == connector) size = Size{double(width), double(height)};
      }
      g_variant_iter_free(modes);
      if (size) return size;
    }
    return std::nullopt;
  };

  std::vector<MonitorPlacement> placements;
  GVariantIter monitors;
  g_variant_iter_init(&monitors, logical.get());
  GVariant* entry = nullptr;
  while ((entry = g_variant_iter_next_value(&monitors))) {
    Variant owned(entry);
    gint32 x = 0, y = 0;
    gdouble scale = 1;
    guint32 transform = 0;
    gboolean primary = FALSE;
    GVariantIter* shown = nullptr;
    g_variant_get(entry, "(iiduba(ssss)@a{sv})", &x, &y, &scale, &transform, &primary, &shown,
                  nullptr);
    const gchar* connector = nullptr;
    if (g_variant_iter_next(shown, "(&s&s&s&s)", &connector, nullptr, nullptr, nullptr)) {
      if (auto pixels = currentMode(connector)) {
        MonitorPlacement placement{
            connector, {double(x), double(y), pixels->width / scale, pixels->height / scale}};
        if (primary) {
          placements.insert(placements.begin(), std::move(placement));
        } else {
          placements.push_back(std::move(placement));
        }
      }
    }
    g_variant_iter_free(shown);
  }
  return placements;
}

}  // namespace platform::gnome
