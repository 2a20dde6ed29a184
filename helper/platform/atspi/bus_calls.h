// Method calls on the accessibility bus that go out together: every call of a batch is sent
// before the first answer is waited for, so the application answers them one after the other
// without waiting for the helper in between. Callers hold the lock of atspi_element.h (the
// batch uses libatspi's connection).
#pragma once

#ifndef VELTO_PLATFORM_ATSPI
#error "only the AT-SPI backend (helper_platform_atspi) includes helper/platform/atspi"
#endif

#include <atspi/atspi.h>
#include <dbus/dbus.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform::atspi {

// An object of the bus: the connection that owns it and its path.
struct ObjectRef {
  std::string bus;
  std::string path;
};

// Where calls go: applications that offer it are reached through a direct connection of their
// own, which spares every call a trip through the bus daemon; others through the bus.
struct Route {
  std::string directBus;  // the application reached directly (its name on the bus)
  DBusConnection* direct = nullptr;
};

// The route to the application that owns `object`, as libatspi connected to it.
Route routeOf(AtspiAccessible* object);

class CallBatch {
 public:
  explicit CallBatch(const Route& route);
  ~CallBatch();
  CallBatch(const CallBatch&) = delete;
  CallBatch& operator=(const CallBatch&) = delete;

  // Sends `method` of `interface` to `object` with 32-bit integer arguments; returns the
  // call's number in the batch.
  std::size_t call(const ObjectRef& object, const char* interface, const char* method,
                   const std::vector<std::int32_t>& intArguments = {});
  // Sends `method` with one unsigned 32-bit argument.
  std::size_t call(const ObjectRef& object, const char* interface, const char* method,
                   std::uint32_t unsignedArgument);
  // Sends a Get of the property `name` of `interface`.
  std::size_t getProperty(const ObjectRef& object, const char* interface, const char* name);

  // The answer of call `index`, waited for the first time it is asked; null when the call
  // failed, timed out or was answered with an error. Calls to an application that does not
  // answer (application_answers.h) are not sent and fail at once.
  DBusMessage* reply(std::size_t index);
  // Whether call `index` was refused because the object has no such interface or method (as
  // opposed to failing to answer).
  bool refused(std::size_t index);

 private:
  std::size_t send(DBusMessage* message, const ObjectRef& object);

  const Route& route_;
  DBusConnection* bus_;
  std::vector<DBusPendingCall*> pending_;
  std::vector<std::string> buses_;  // where each call went
  std::vector<DBusMessage*> replies_;
  std::vector<bool> refused_;
};

// One object of an application's cache (Cache `GetItems`): what the application reports of it
// at the moment of the call.
struct CachedObject {
  std::int32_t childCount = 0;  // -1: the object manages its children (ask them)
  std::vector<std::string> interfaces;
  std::string name;
  std::uint32_t role = 0;
  std::string description;
  std::uint64_t states = 0;
};

// The objects of a `GetItems` answer by their paths.
std::optional<std::unordered_map<std::string, CachedObject>> readCachedObjects(DBusMessage* reply);

// Readers of answers; absent when the answer is missing or of another signature. Properties
// come inside a variant, which the readers of property values open.
std::optional<std::uint32_t> readUint32(DBusMessage* reply);
std::optional<std::string> readString(DBusMessage* reply);
// The 64 state bits of GetState (an array of two 32-bit words, the low word first).
std::optional<std::uint64_t> readStates(DBusMessage* reply);
std::optional<std::vector<std::string>> readStrings(DBusMessage* reply);
// An object list (GetChildren); null references are left out.
std::optional<std::vector<ObjectRef>> readObjects(DBusMessage* reply);
// GetExtents: x, y, width, height.
std::optional<std::vector<std::int32_t>> readRect(DBusMessage* reply);
std::optional<std::string> readStringProperty(DBusMessage* reply);
std::optional<std::int32_t> readIntProperty(DBusMessage* reply);
std::optional<double> readDoubleProperty(DBusMessage* reply);
// An object property (Parent); nullopt inside when it is the null reference.
std::optional<std::optional<ObjectRef>> readObjectProperty(DBusMessage* reply);

}  // namespace platform::atspi
