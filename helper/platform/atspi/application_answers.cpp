#include "helper/platform/atspi/application_answers.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <map>
#include <set>
#include <string_view>

#include "helper/platform/atspi/atspi_element.h"

namespace platform::atspi {

namespace {

constexpr int kDefaultWaitMs = 3000;
// How much shorter than the wait is the moment a silent application gets to answer.
constexpr int kMomentsInTheWait = 30;
constexpr const char* kRootPath = "/org/a11y/atspi/accessible/root";

// An application that counts as not answering, with the probe it has not answered.
struct Silence {
  DBusPendingCall* probe;
  Pid pid;
};

std::map<std::string, Silence, std::less<>>& silences() {
  static std::map<std::string, Silence, std::less<>> all;
  return all;
}

// Applications that left a call of the current use unanswered.
std::set<std::string, std::less<>>& unansweredInUse() {
  static std::set<std::string, std::less<>> all;
  return all;
}

// The accessibility bus's address: where libatspi is told to look first, else from the bus
// launcher on the session bus (never started for it: without a session bus, no address).
std::string busAddress() {
  if (const char* address = std::getenv("AT_SPI_BUS_ADDRESS"); address && *address) return address;
  if (const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS"); !session || !*session) {
    return {};
  }
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* session = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
  dbus_error_free(&error);
  if (!session) return {};
  dbus_connection_set_exit_on_disconnect(session, FALSE);
  std::string address;
  DBusMessage* call =
      dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
  DBusMessage* reply =
      call ? dbus_connection_send_with_reply_and_block(session, call, answerWaitMs(), nullptr)
           : nullptr;
  const char* text = nullptr;
  if (reply && dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID)) {
    address = text;
  }
  if (reply) dbus_message_unref(reply);
  if (call) dbus_message_unref(call);
  dbus_connection_close(session);
  dbus_connection_unref(session);
  return address;
}

// The helper's own connection to the accessibility bus, which carries only probes: their
// answers are taken in without dispatching anything of libatspi's. Null when it cannot be
// opened (applications then count as answering, each call waiting on its own).
DBusConnection* probeConnection() {
  static DBusConnection* const connection = []() -> DBusConnection* {
    const auto address = busAddress();
    if (address.empty()) return nullptr;
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* opened = dbus_connection_open_private(address.c_str(), &error);
    if (opened && !dbus_bus_register(opened, &error)) {
      dbus_connection_close(opened);
      dbus_connection_unref(opened);
      opened = nullptr;
    }
    dbus_error_free(&error);
    if (opened) dbus_connection_set_exit_on_disconnect(opened, FALSE);
    return opened;
  }();
  return connection;
}

// Takes in the probes' answers that arrive within `patience`.
void takeInAnswers(std::chrono::milliseconds patience, DBusPendingCall* awaited = nullptr) {
  DBusConnection* connection = probeConnection();
  if (!connection) return;
  const auto deadline = std::chrono::steady_clock::now() + patience;
  do {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    dbus_connection_read_write(connection,
                               static_cast<int>(std::max<std::int64_t>(0, left.count())));
    while (dbus_connection_dispatch(connection) == DBUS_DISPATCH_DATA_REMAINS) {
    }
  } while (awaited && !dbus_pending_call_get_completed(awaited) &&
           std::chrono::steady_clock::now() < deadline);
}

// A probe to the application at `busName`, given up after `timeoutMs`; null when it cannot go.
DBusPendingCall* sendProbe(const std::string& busName, int timeoutMs) {
  DBusConnection* connection = probeConnection();
  if (!connection) return nullptr;
  DBusMessage* message = dbus_message_new_method_call(busName.c_str(), kRootPath,
                                                      ATSPI_DBUS_INTERFACE_ACCESSIBLE, "GetRole");
  DBusPendingCall* probe = nullptr;
  if (message && !dbus_connection_send_with_reply(connection, message, &probe, timeoutMs)) {
    probe = nullptr;
  }
  if (message) dbus_message_unref(message);
  dbus_connection_flush(connection);
  return probe;
}

// Whether the application answered `probe` (with anything but the time-out); waits for it.
bool answered(DBusPendingCall* probe) {
  dbus_pending_call_block(probe);
  DBusMessage* reply = dbus_pending_call_steal_reply(probe);
  const char* error = reply ? dbus_message_get_error_name(reply) : nullptr;
  const bool timedOut = !reply || (error && std::string_view(error) == DBUS_ERROR_NO_REPLY);
  if (reply) dbus_message_unref(reply);
  return !timedOut;
}

// From now on the application at `busName` counts as not answering, until it answers a probe
// that waits for as long as it takes.
void silence(const std::string& busName, AtspiAccessible* object) {
  if (silences().contains(busName)) return;
  DBusPendingCall* probe = sendProbe(busName, DBUS_TIMEOUT_INFINITE);
  if (!probe) return;
  CallError error;
  const auto pid = static_cast<Pid>(atspi_accessible_get_process_id(object, error.out()));
  silences().emplace(busName, Silence{probe, error.failed() ? 0 : pid});
}

// Whether the silence of `found` has ended; then it is forgotten.
bool ended(std::map<std::string, Silence, std::less<>>::iterator found) {
  if (!dbus_pending_call_get_completed(found->second.probe)) return false;
  dbus_pending_call_unref(found->second.probe);
  silences().erase(found);
  return true;
}

int waitFromEnvironment() {
  const char* text = std::getenv(kAnswerWaitVariable);
  if (!text || !*text) return kDefaultWaitMs;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (*end != '\0' || value <= 0 || value > 3'600'000) return kDefaultWaitMs;
  return static_cast<int>(value);
}

}  // namespace

int answerWaitMs() {
  static const int wait = waitFromEnvironment();
  return wait;
}

ApplicationUse::ApplicationUse(AtspiAccessible* object) : object_(object) {
  const auto* app = reinterpret_cast<const AtspiObject*>(object)->app;
  if (!app || !app->bus_name) return;
  busName_ = app->bus_name;
  // An application that counts as not answering gets a moment to answer its probe: one that has
  // just run on is served at once.
  if (auto found = silences().find(busName_); found != silences().end()) {
    takeInAnswers(std::chrono::milliseconds(answerWaitMs() / kMomentsInTheWait),
                  found->second.probe);
    if (!ended(found)) {
      answering_ = false;
      return;
    }
  }
  DBusPendingCall* probe = sendProbe(busName_, answerWaitMs());
  if (!probe) return;
  answering_ = answered(probe);
  dbus_pending_call_unref(probe);
  if (!answering_) silence(busName_, object_);
}

ApplicationUse::~ApplicationUse() {
  // Calls to other applications (objects of theirs inside this one's tree) are tried again.
  const bool unanswered = unansweredInUse().contains(busName_);
  unansweredInUse().clear();
  if (unanswered) silence(busName_, object_);
}

bool mayCall(const std::string& busName) {
  return !silences().contains(busName) && !unansweredInUse().contains(busName);
}

void noteUnanswered(const std::string& busName) {
  unansweredInUse().insert(busName);
}

bool answers(Pid pid) {
  takeInAnswers(std::chrono::milliseconds(0));
  for (auto found = silences().begin(); found != silences().end();) {
    const auto next = std::next(found);
    if (found->second.pid == pid && !ended(found)) return false;
    found = next;
  }
  return true;
}

}  // namespace platform::atspi
