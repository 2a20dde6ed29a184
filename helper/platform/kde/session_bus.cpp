#include "helper/platform/kde/session_bus.h"

#include <gio/gunixfdlist.h>

#include <algorithm>

#include "helper/platform/service_error.h"

namespace platform::kde {

SessionBus::SessionBus() : context_(g_main_context_new()) {
  // Objects registered and replies waited for belong to the context that is the thread's
  // default when the connection is made and used.
  g_main_context_push_thread_default(context_);
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (address) {
    connection_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
  }
  if (!connection_) {
    std::string message = error ? error->message : "no address";
    if (error) g_error_free(error);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
    throw ServiceError("cannot reach the session bus: " + message);
  }
  g_dbus_connection_set_exit_on_close(connection_, FALSE);
}

SessionBus::~SessionBus() {
  g_dbus_connection_close_sync(connection_, nullptr, nullptr);
  g_object_unref(connection_);
  while (g_main_context_iteration(context_, FALSE)) {
  }
  g_main_context_pop_thread_default(context_);
  g_main_context_unref(context_);
}

std::string SessionBus::uniqueName() const {
  const gchar* name = g_dbus_connection_get_unique_name(connection_);
  return name ? name : "";
}

std::optional<std::string> SessionBus::nameOwner(const char* name) {
  Variant owner = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                       "GetNameOwner", g_variant_new("(s)", name));
  if (!owner) return std::nullopt;
  const gchar* unique = nullptr;
  g_variant_get(owner.get(), "(&s)", &unique);
  return std::string(unique);
}

Variant SessionBus::call(const char* destination, const char* path, const char* interface,
                         const char* method, GVariant* parameters, std::string* error,
                         GUnixFDList* fds, int timeoutMs) {
  GError* failure = nullptr;
  GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
      connection_, destination, path, interface, method, parameters, nullptr,
      G_DBUS_CALL_FLAGS_NONE, timeoutMs, fds, nullptr, nullptr, &failure);
  if (failure) {
    if (error) *error = failure->message;
    g_error_free(failure);
  }
  return Variant(reply);
}

void SessionBus::iterate(std::chrono::steady_clock::time_point deadline) {
  // A short poll in a loop: the context has no timer of its own for the deadline.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  if (g_main_context_iteration(context_, FALSE)) return;
  g_usleep(static_cast<gulong>(std::clamp<long>(left.count(), 0, 10)) * 1000);
}

}  // namespace platform::kde
