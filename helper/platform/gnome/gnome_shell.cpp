// The session bus the GNOME services share, and whether the helper's extension answers on it.
#include "helper/platform/gnome/gnome_backend.h"
#include "helper/platform/gnome/session_bus.h"
#include "helper/platform/gnome/shell_extension.h"
#include "helper/platform/service_error.h"

namespace platform {

GnomeShell::GnomeShell() = default;

GnomeShell::~GnomeShell() {
  if (bus_) g_object_unref(bus_);
}

// Connects on first use and keeps the connection for later callers. If connecting throws, bus_
// stays null and the next call tries again. The caller only borrows the pointer; the destructor
// drops the reference.
GDBusConnection* GnomeShell::bus() {
  std::lock_guard lock(mutex_);
  if (!bus_) bus_ = gnome::connectSessionBus().release();
  return bus_;
}

bool GnomeShell::extensionLoaded() {
  try {
    return gnome::shellExtensionLoaded(bus());
  } catch (const ServiceError&) {
    return false;
  }
}

// Asks the shell again on each call, so a caller learns of an extension that has gone since.
GDBusConnection* GnomeShell::extension() {
  auto* connection = bus();
  if (!gnome::shellExtensionLoaded(connection)) {
    throw ServiceError(
        "GNOME Shell has not loaded the helper's shell extension (cu-helper@velto): run "
        "`permissions` with \"prompt\": true, then log out and in again");
  }
  return connection;
}

// Uses a connection of its own, dropped once the question is answered.
bool gnomeShellOwnsSession() {
  try {
    return gnome::nameHasOwner(gnome::connectSessionBus().get(), "org.gnome.Shell");
  } catch (const ServiceError&) {
    return false;
  }
}

}  // namespace platform
