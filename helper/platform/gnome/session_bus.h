// Method calls on the session bus through GDBus, for the GNOME backend: GNOME Shell's
// extension and Mutter's services all live there.
#pragma once

#ifndef VELTO_PLATFORM_GNOME
#error "only the GNOME backend (helper_platform_gnome) includes helper/platform/gnome"
#endif

#include <gio/gio.h>

#include <chrono>
#include <memory>
#include <string>

namespace platform::gnome {

struct VariantUnref {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

struct ObjectUnref {
  void operator()(gpointer o) const { g_object_unref(o); }
};
using Connection = std::unique_ptr<GDBusConnection, ObjectUnref>;

// A connection of its own to the session bus (not GLib's shared one, whose signals would be
// dispatched on a main context nobody runs); throws ServiceError when there is no bus.
Connection connectSessionBus();

// Calls `method` and returns its reply of `replyType` (such as "(s)"; nullptr accepts any);
// throws ServiceError with the bus's message on failure. `parameters` is floating or null.
Variant call(GDBusConnection* bus, const char* destination, const char* path, const char* interface,
             const char* method, GVariant* parameters, const char* replyType,
             std::chrono::milliseconds timeout = std::chrono::seconds(5));

// Whether `name` has an owner on the bus.
bool nameHasOwner(GDBusConnection* bus, const char* name);

}  // namespace platform::gnome
