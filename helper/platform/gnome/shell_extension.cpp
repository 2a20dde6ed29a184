#include "helper/platform/gnome/shell_extension.h"

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include "helper/platform/gnome/session_bus.h"
#include "helper/platform/service_error.h"

namespace platform::gnome {
namespace {

constexpr const char* kPath = "/org/velto/Helper/Shell";
constexpr const char* kInterface = "org.velto.Helper.Shell";

Variant callShell(GDBusConnection* bus, const char* method, GVariant* parameters,
                  const char* replyType) {
  return call(bus, kShellExtensionBusName, kPath, kInterface, method, parameters, replyType);
}

std::string stringReply(GDBusConnection* bus, const char* method) {
  auto reply = callShell(bus, method, nullptr, "(s)");
  const gchar* text = nullptr;
  g_variant_get(reply.get(), "(&s)", &text);
  return text;
}

boost::json::array parseArray(const std::string& json, const char* what) {
  boost::system::error_code error;
  auto value = boost::json::parse(json, error);
  if (error || !value.is_array()) {
    throw ServiceError(std::string("the shell extension sent a malformed ") + what);
  }
  return std::move(value.as_array());
}

Rect rectOf(const boost::json::value& value) {
  const auto& a = value.as_array();
  if (a.size() != 4) throw ServiceError("the shell extension sent a malformed rectangle");
  return {a[0].to_number<double>(), a[1].to_number<double>(), a[2].to_number<double>(),
          a[3].to_number<double>()};
}

}  // namespace

bool shellExtensionLoaded(GDBusConnection* bus) {
  if (!nameHasOwner(bus, kShellExtensionBusName)) return false;
  try {
    auto reply = call(bus, kShellExtensionBusName, kPath, "org.freedesktop.DBus.Properties", "Get",
                      g_variant_new("(ss)", kInterface, "Version"), "(v)");
    GVariant* inner = nullptr;
    g_variant_get(reply.get(), "(v)", &inner);
    Variant version(inner);
    return g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32) &&
           g_variant_get_uint32(inner) == kShellExtensionVersion;
  } catch (const ServiceError&) {
    return false;
  }
}

std::vector<ShellWindow> parseShellWindows(const std::string& json) {
  std::vector<ShellWindow> windows;
  try {
    for (const auto& item : parseArray(json, "window list")) {
      const auto& o = item.as_object();
      ShellWindow w;
      w.id = o.at("id").to_number<std::uint64_t>();
      w.title = o.at("title").as_string();
      w.pid = o.at("pid").to_number<std::int64_t>();
      w.wmClass = o.at("wmClass").as_string();
      w.appId = o.at("appId").as_string();
      w.frame = rectOf(o.at("frame"));
      w.buffer = rectOf(o.at("buffer"));
      w.focused = o.at("focused").as_bool();
      w.minimized = o.at("minimized").as_bool();
      w.onScreen = o.at("onScreen").as_bool();
      w.normal = o.at("normal").as_bool();
      w.skipTaskbar = o.at("skipTaskbar").as_bool();
      w.wayland = o.at("wayland").as_bool();
      if (w.pid < 0) w.pid = 0;  // the shell's "unknown"
      windows.push_back(std::move(w));
    }
  } catch (const ServiceError&) {
    throw;
  } catch (const std::exception& e) {
    throw ServiceError(std::string("the shell extension sent a malformed window: ") + e.what());
  }
  return windows;
}

std::vector<ShellWindow> shellWindows(GDBusConnection* bus) {
  return parseShellWindows(stringReply(bus, "ListWindows"));
}

std::vector<ShellMonitor> shellMonitors(GDBusConnection* bus) {
  std::vector<ShellMonitor> monitors;
  try {
    for (const auto& item : parseArray(stringReply(bus, "ListMonitors"), "monitor list")) {
      const auto& o = item.as_object();
      monitors.push_back(
          {rectOf(o.at("frame")), o.at("scale").to_number<double>(), o.at("primary").as_bool()});
    }
  } catch (const ServiceError&) {
    throw;
  } catch (const std::exception& e) {
    throw ServiceError(std::string("the shell extension sent a malformed monitor: ") + e.what());
  }
  return monitors;
}

bool activateShellWindow(GDBusConnection* bus, std::uint64_t id) {
  auto reply = callShell(bus, "Activate", g_variant_new("(t)", static_cast<guint64>(id)), "(b)");
  gboolean found = FALSE;
  g_variant_get(reply.get(), "(b)", &found);
  return found;
}

Point shellPointerPosition(GDBusConnection* bus) {
  auto reply = callShell(bus, "PointerPosition", nullptr, "(ii)");
  gint32 x = 0, y = 0;
  g_variant_get(reply.get(), "(ii)", &x, &y);
  return {static_cast<double>(x), static_cast<double>(y)};
}

std::uint32_t shellModifierState(GDBusConnection* bus) {
  auto reply = callShell(bus, "ModifierState", nullptr, "(u)");
  guint32 mask = 0;
  g_variant_get(reply.get(), "(u)", &mask);
  return mask;
}

std::string shellClipboardText(GDBusConnection* bus) {
  return stringReply(bus, "GetClipboard");
}

void setShellClipboardText(GDBusConnection* bus, const std::string& text) {
  callShell(bus, "SetClipboard", g_variant_new("(s)", text.c_str()), "()");
}

std::uint64_t shellClipboardChangeCount(GDBusConnection* bus) {
  auto reply = callShell(bus, "ClipboardChangeCount", nullptr, "(t)");
  guint64 count = 0;
  g_variant_get(reply.get(), "(t)", &count);
  return count;
}

void hideShellOverview(GDBusConnection* bus) {
  callShell(bus, "HideOverview", nullptr, "()");
}

}  // namespace platform::gnome
