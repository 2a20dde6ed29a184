// Elements of the accessibility bus and the rules for using libatspi from several threads.
#pragma once

#ifndef VELTO_PLATFORM_ATSPI
#error "only the AT-SPI backend (helper_platform_atspi) includes helper/platform/atspi"
#endif

#include <atspi/atspi.h>

#include <memory>
#include <mutex>

#include "helper/platform/accessibility.h"

namespace platform::atspi {

// libatspi is not thread-safe: every use, releasing an object included, holds this lock. It is
// recursive because elements may be released while a call already holds it.
std::unique_lock<std::recursive_mutex> lock();

struct Unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
// One reference to a GObject of libatspi (an accessible, a state set, a match rule…).
template <class T>
using Owned = std::unique_ptr<T, Unref>;

// The error out-parameter of a libatspi call.
class CallError {
 public:
  CallError() = default;
  CallError(const CallError&) = delete;
  CallError& operator=(const CallError&) = delete;
  ~CallError() {
    if (error_) g_error_free(error_);
  }
  GError** out() { return &error_; }
  bool failed() const { return error_ != nullptr; }

 private:
  GError* error_ = nullptr;
};

// Whether two accessibles are one object of the bus (the same connection and path).
bool sameObject(AtspiAccessible* a, AtspiAccessible* b);

// An element: an accessible of the bus; the menu of a menu item whose items the toolkit lists as
// the item's own children (`submenu`); or the application of a process, found on every use
// (`accessible` null) so that a handle made before the application registers still works.
struct ElementRef final : Element::Ref {
  ElementRef(Owned<AtspiAccessible> object, bool isSubmenu)
      : accessible(std::move(object)), submenu(isSubmenu) {}
  explicit ElementRef(Pid process) : pid(process) {}
  ElementRef(const ElementRef&) = delete;
  ElementRef& operator=(const ElementRef&) = delete;
  ~ElementRef() override;

  // The application of a pid is the same element as the application's own object.
  bool sameElement(const Ref& other) const override;

  Pid pid = 0;
  Owned<AtspiAccessible> accessible;
  bool submenu = false;
};

// Elements reaching this service were all made by it.
inline const ElementRef& refOf(const Element& element) {
  return static_cast<const ElementRef&>(element.ref());
}

// An element holding `object` (a new reference the element takes over).
Element makeElement(Owned<AtspiAccessible> object, bool submenu = false);

}  // namespace platform::atspi
