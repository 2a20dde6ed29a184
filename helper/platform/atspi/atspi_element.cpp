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
  auto guard = lock();
  accessible.reset();
}

bool sameObject(AtspiAccessible* a, AtspiAccessible* b) {
  const auto* x = reinterpret_cast<const AtspiObject*>(a);
  const auto* y = reinterpret_cast<const AtspiObject*>(b);
  return x == y || (x->app && y->app && sameText(x->app->bus_name, y->app->bus_name) &&
                    sameText(x->path, y->path));
}

bool ElementRef::sameElement(const Ref& other) const {
  const auto* ref = dynamic_cast<const ElementRef*>(&other);
  if (!ref || ref->submenu != submenu) return false;
  if (!accessible || !ref->accessible) return !accessible && !ref->accessible && ref->pid == pid;
  return sameObject(accessible.get(), ref->accessible.get());
}

Element makeElement(Owned<AtspiAccessible> object, bool submenu) {
  return Element(std::make_shared<const ElementRef>(std::move(object), submenu));
}

}  // namespace platform::atspi
