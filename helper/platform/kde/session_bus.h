// A private connection to the session bus with a main context of its own, so that calls to
// objects it exports are dispatched only while its owner waits for them (`iterate`), on the
// owner's thread, whatever else in the process uses GLib.
#pragma once

#ifndef VELTO_PLATFORM_KDE
#error "only the KDE backend (helper_platform_kde) includes helper/platform/kde"
#endif

#include <gio/gio.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace platform::kde {

struct VariantUnref {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

class SessionBus {
 public:
  // Raises `ServiceError` when there is no session bus.
  SessionBus();
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  GDBusConnection* connection() const { return connection_; }
  std::string uniqueName() const;
  std::optional<std::string> nameOwner(const char* name);

  // A method call; its answer, or null when it failed (`error` gets the bus's message). Takes
  // ownership of a floating `parameters`. With `fds`, those file descriptors go with the call.
  Variant call(const char* destination, const char* path, const char* interface, const char* method,
               GVariant* parameters, std::string* error = nullptr, GUnixFDList* fds = nullptr,
               int timeoutMs = 5000);

  // Dispatches what arrived, waiting until something does or `deadline` passes.
  void iterate(std::chrono::steady_clock::time_point deadline);

 private:
  GMainContext* context_ = nullptr;
  GDBusConnection* connection_ = nullptr;
};

}  // namespace platform::kde
