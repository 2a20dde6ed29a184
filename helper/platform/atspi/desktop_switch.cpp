#include "helper/platform/atspi/desktop_switch.h"

#include <gio/gio.h>

#include <cstdlib>
#include <string_view>

namespace platform::atspi {
namespace {

// The bus launcher answers at once; a session bus that does not is no reason to hold the helper.
constexpr gint kCallTimeoutMs = 3000;

}  // namespace

void switchDesktopAccessibilityOnWhenAsked() {
  const char* asked = std::getenv(kDesktopSwitchVariable);
  if (asked == nullptr || std::string_view(asked) != "1") return;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
      g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(TRUE)), nullptr,
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr);
  if (reply != nullptr) g_variant_unref(reply);
  g_object_unref(bus);
}

}  // namespace platform::atspi
