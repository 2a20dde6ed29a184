/*
 * Puts libatspi behind one shared lock and decides when two handles mean the same element. Handles
 * must agree on the submenu flag first; two held objects are then compared by bus identity, while
 * a handle with only a pid is matched by asking the bus for the other object's role and process.
 */
#include "helper/platform/atspi/atspi_element.h"

#include <cstring>

namespace platform::atspi {

namespace {

bool sameText(const char* a, const char* b) {
  return a && b && std::strcmp(a, b) == 0;
}

}  // namespace

std::unique_lock<std::recursive_mutex> lock() {
  static std::recursive_mutex mutex;
  return std::unique_lock(mutex);
}

ElementRef::~ElementRef() {
  // The reset happens in the body because members are destroyed after `guard` unlocks, which would
  // release the object without the lock.
  auto guard = lock();
  accessible.reset();
}

bool sameObject(AtspiAccessible* a, AtspiAccessible* b) {
  const auto* x = reinterpret_cast<const AtspiObject*>(a);
  const auto* y = reinterpret_cast<const AtspiObject*>(b);
  // Separate proxies match by text, and missing text matches nothing. Unless the pointers are
  // equal, neither may be null.
  return x == y || (x->app && y->app && sameText(x->app->bus_name, y->app->bus_name) &&
                    sameText(x->path, y->path));
}

// Whether `object` is the application of the process `pid`.
bool isApplicationOf(AtspiAccessible* object, Pid pid) {
  auto guard = lock();
  GError* error = nullptr;
  const bool application = atspi_accessible_get_role(object, &error) == ATSPI_ROLE_APPLICATION;
  const bool owned = application && !error &&
                     atspi_accessible_get_process_id(object, &error) == static_cast<guint>(pid);
  if (error) g_error_free(error);
  return owned && !error;
}

bool ElementRef::sameElement(const Ref& other) const {
  const auto* ref = dynamic_cast<const ElementRef*>(&other);
  if (!ref || ref->submenu != submenu) return false;
  if (!accessible && !ref->accessible) return ref->pid == pid;
  if (!accessible) return isApplicationOf(ref->accessible.get(), pid);
  if (!ref->accessible) return isApplicationOf(accessible.get(), ref->pid);
  return sameObject(accessible.get(), ref->accessible.get());
}

Element makeElement(Owned<AtspiAccessible> object, bool submenu) {
  return Element(std::make_shared<const ElementRef>(std::move(object), submenu));
}

}  // namespace platform::atspi
