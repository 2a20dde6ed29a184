/*
 * Sends D-Bus method calls to accessible objects in batches and decodes the replies. A CallBatch
 * sends each call without waiting and hands back an index; asking for that index later blocks
 * until its reply is there, so the waiting times of several calls overlap instead of adding up.
 * The batch owns pending calls and replies until it is destroyed, and the read functions only
 * borrow a reply and copy values out of it. They check the type of a value before reading it, and
 * a null reply or a wrong type gives nullopt, so the result of a failed call can be passed
 * straight to them.
 */
#include "helper/platform/atspi/bus_calls.h"

#include <atspi/atspi.h>

#include <string_view>

#include "helper/platform/atspi/application_answers.h"

namespace platform::atspi {

namespace {

// The argument of a reply, or of the variant a property reply holds, when it has `type`.
bool argument(DBusMessage* reply, DBusMessageIter& iter, int type, bool inVariant) {
  // A null reply and a reply without arguments both end here, which is why the readers need no
  // null check of their own.
  if (!reply || !dbus_message_iter_init(reply, &iter)) return false;
  if (inVariant) {
    if (dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_VARIANT) return false;
    DBusMessageIter inner;
    dbus_message_iter_recurse(&iter, &inner);
    // The caller's iterator is replaced by the one inside the variant, so it points at the held
    // value just as it would for a plain reply.
    iter = inner;
  }
  return dbus_message_iter_get_arg_type(&iter) == type;
}

// libdbus copies raw bytes into the target, so T has to match the D-Bus type passed along, such as
// dbus_uint32_t with DBUS_TYPE_UINT32. For strings the value is a pointer into the reply and lives
// only as long as the reply does.
template <class T>
std::optional<T> basic(DBusMessage* reply, int type, bool inVariant) {
  DBusMessageIter iter;
  if (!argument(reply, iter, type, inVariant)) return std::nullopt;
  T value{};
  dbus_message_iter_get_basic(&iter, &value);
  return value;
}

std::optional<std::string> text(DBusMessage* reply, bool inVariant) {
  auto chars = basic<const char*>(reply, DBUS_TYPE_STRING, inVariant);
  if (!chars) return std::nullopt;
  // Copied into a string here because the characters belong to the reply.
  return std::string(*chars ? *chars : "");
}

// An (so) structure at `iter`; nullopt inside for the null reference.
std::optional<std::optional<ObjectRef>> objectAt(DBusMessageIter& iter) {
  // The outer optional tells whether the structure had the right shape, the inner one whether it
  // names an object. A malformed value and a valid null reference thus stay apart.
  if (dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_STRUCT) return std::nullopt;
  DBusMessageIter fields;
  dbus_message_iter_recurse(&iter, &fields);
  const char* bus = nullptr;
  const char* path = nullptr;
  if (dbus_message_iter_get_arg_type(&fields) != DBUS_TYPE_STRING) return std::nullopt;
  dbus_message_iter_get_basic(&fields, &bus);
  dbus_message_iter_next(&fields);
  if (dbus_message_iter_get_arg_type(&fields) != DBUS_TYPE_OBJECT_PATH) return std::nullopt;
  dbus_message_iter_get_basic(&fields, &path);
  if (std::string_view(path) == ATSPI_DBUS_PATH_NULL) return std::optional<ObjectRef>();
  return std::optional<ObjectRef>(ObjectRef{bus, path});
}

// The 64 state bits of an array of two 32-bit words at `iter`.
std::optional<std::uint64_t> statesAt(DBusMessageIter& iter) {
  if (dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_ARRAY ||
      dbus_message_iter_get_element_type(&iter) != DBUS_TYPE_UINT32) {
    return std::nullopt;
  }
  DBusMessageIter words;
  dbus_message_iter_recurse(&iter, &words);
  std::uint64_t states = 0;
  // The first word fills bits 0 to 31, the second bits 32 to 63: words 5 and 1 set bits 0, 2 and
  // 32. A shorter array leaves the upper bits clear, and words past the second are ignored.
  for (int shift = 0; shift < 64 && dbus_message_iter_get_arg_type(&words) == DBUS_TYPE_UINT32;
       shift += 32) {
    dbus_uint32_t word = 0;
    dbus_message_iter_get_basic(&words, &word);
    states |= static_cast<std::uint64_t>(word) << shift;
    dbus_message_iter_next(&words);
  }
  return states;
}

// The strings of an array at `iter`.
std::optional<std::vector<std::string>> stringsAt(DBusMessageIter& iter) {
  // The element type is checked as well, so an empty array of strings gives an empty list while an
  // array of something else gives nullopt.
  if (dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_ARRAY ||
      dbus_message_iter_get_element_type(&iter) != DBUS_TYPE_STRING) {
    return std::nullopt;
  }
  DBusMessageIter items;
  dbus_message_iter_recurse(&iter, &items);
  std::vector<std::string> strings;
  for (; dbus_message_iter_get_arg_type(&items) == DBUS_TYPE_STRING;
       dbus_message_iter_next(&items)) {
    const char* item = nullptr;
    dbus_message_iter_get_basic(&items, &item);
    strings.emplace_back(item);
  }
  return strings;
}

// A basic value of `type` at `iter`, which then moves on.
template <class T>
std::optional<T> nextBasic(DBusMessageIter& iter, int type) {
  // On a mismatch the iterator stays where it is, so a reader of consecutive fields has to treat
  // one failure as the failure of the whole structure.
  if (dbus_message_iter_get_arg_type(&iter) != type) return std::nullopt;
  T value{};
  dbus_message_iter_get_basic(&iter, &value);
  dbus_message_iter_next(&iter);
  return value;
}

// One cache item at `iter`: (so) object, (so) application, (so) parent, i index, i child count,
// as interfaces, s name, u role, s description, au states.
std::optional<std::pair<std::string, CachedObject>> cachedAt(DBusMessageIter& item) {
  DBusMessageIter fields;
  dbus_message_iter_recurse(&item, &fields);
  auto object = objectAt(fields);
  // A null object is refused like a malformed one, since its path is needed as the key of the
  // entry.
  if (!object || !*object) return std::nullopt;
  // On to the child count, past the object, application, parent and index.
  for (int skipped = 0; skipped < 4; ++skipped) dbus_message_iter_next(&fields);
  CachedObject cached;
  const auto childCount = nextBasic<dbus_int32_t>(fields, DBUS_TYPE_INT32);
  auto interfaces = stringsAt(fields);
  // stringsAt walks a nested iterator and leaves this one on the array, so it has to be moved on
  // by hand; nextBasic does that itself.
  dbus_message_iter_next(&fields);
  const auto name = nextBasic<const char*>(fields, DBUS_TYPE_STRING);
  const auto role = nextBasic<dbus_uint32_t>(fields, DBUS_TYPE_UINT32);
  const auto description = nextBasic<const char*>(fields, DBUS_TYPE_STRING);
  const auto states = statesAt(fields);
  // The fields are checked together after reading. A mismatch earlier on leaves the iterator
  // behind and may fail later fields too, but any one failure already drops the item.
  if (!childCount || !interfaces || !name || !role || !description || !states) return std::nullopt;
  cached.childCount = *childCount;
  cached.interfaces = std::move(*interfaces);
  // Name and description still point into the message up to here; these assignments make the
  // copies that outlive it.
  cached.name = *name;
  cached.role = *role;
  cached.description = *description;
  cached.states = *states;
  // Only the path goes into the key; the bus name of the object is dropped.
  return std::pair(std::move((*object)->path), std::move(cached));
}

}  // namespace

// The cast relies on AtspiObject being the first member of AtspiAccessible. Without an
// application, a bus name or a connection the route is empty.
Route routeOf(AtspiAccessible* object) {
  const auto* app = reinterpret_cast<const AtspiObject*>(object)->app;
  if (!app || !app->bus_name || !app->bus) return {};
  return {app->bus_name, app->bus};
}

CallBatch::CallBatch(const Route& route) : route_(route), bus_(atspi_get_a11y_bus()) {}

// Pending calls left here were never asked for, because reply() clears the slot of each one it
// collects. They are cancelled before their reference is dropped, and stored replies are released
// after that, so pointers handed out by reply() end with the batch.
CallBatch::~CallBatch() {
  for (auto* pending : pending_) {
    if (!pending) continue;
    dbus_pending_call_cancel(pending);
    dbus_pending_call_unref(pending);
  }
  for (auto* reply : replies_) {
    if (reply) dbus_message_unref(reply);
  }
}

// Takes over the message, null included, and releases it on every path. A call that cannot be sent
// still gets an index, and its reply is then null, so callers handle a failure to send like a
// failed call.
std::size_t CallBatch::send(DBusMessage* message, const ObjectRef& object) {
  // The direct connection is used only for objects whose bus name is the one of the route; objects
  // of other applications go through the shared accessibility bus.
  DBusConnection* connection =
      route_.direct && object.bus == route_.directBus ? route_.direct : bus_;
  DBusPendingCall* pending = nullptr;
  // The order matters: the message and connection are tested and mayCall is asked before anything
  // goes out, so a refused bus costs no waiting.
  if (message && connection && mayCall(object.bus) &&
      !dbus_connection_send_with_reply(connection, message, &pending, answerWaitMs())) {
    pending = nullptr;
  }
  if (message) dbus_message_unref(message);
  // The four vectors grow together, one entry per call, so that one index fits all of them. Adding
  // to one and not the others would mix up the replies.
  pending_.push_back(pending);
  buses_.push_back(object.bus);
  replies_.push_back(nullptr);
  refused_.push_back(false);
  return pending_.size() - 1;
}

std::size_t CallBatch::call(const ObjectRef& object, const char* interface, const char* method,
                            const std::vector<std::int32_t>& intArguments) {
  DBusMessage* message =
      dbus_message_new_method_call(object.bus.c_str(), object.path.c_str(), interface, method);
  for (dbus_int32_t value : intArguments) {
    // libdbus wants the address of the value, not the value itself. After a failed append the
    // message must not be used any more, so it is dropped and send() gets null. The remaining
    // arguments are then skipped.
    if (message && !dbus_message_append_args(message, DBUS_TYPE_INT32, &value, DBUS_TYPE_INVALID)) {
      dbus_message_unref(message);
      message = nullptr;
    }
  }
  return send(message, object);
}

// Separate from the overload for int arguments because D-Bus types are part of the call: this one
// sends an unsigned 32-bit value, which a receiver tells apart from a signed one.
std::size_t CallBatch::call(const ObjectRef& object, const char* interface, const char* method,
                            std::uint32_t unsignedArgument) {
  DBusMessage* message =
      dbus_message_new_method_call(object.bus.c_str(), object.path.c_str(), interface, method);
  dbus_uint32_t value = unsignedArgument;
  if (message && !dbus_message_append_args(message, DBUS_TYPE_UINT32, &value, DBUS_TYPE_INVALID)) {
    dbus_message_unref(message);
    message = nullptr;
  }
  return send(message, object);
}

std::size_t CallBatch::getProperty(const ObjectRef& object, const char* interface,
                                   const char* name) {
  DBusMessage* message = dbus_message_new_method_call(object.bus.c_str(), object.path.c_str(),
                                                      DBUS_INTERFACE_PROPERTIES, "Get");
  // For strings libdbus takes the address of the char pointer, hence the ampersands on the two
  // parameters. The interface comes before the property name, as the standard Get method expects.
  if (message && !dbus_message_append_args(message, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING,
                                           &name, DBUS_TYPE_INVALID)) {
    dbus_message_unref(message);
    message = nullptr;
  }
  return send(message, object);
}

// Blocks only on the first request for an index; later ones return the stored result. Null means
// that the call was not sent, failed or was answered with an error. The batch keeps ownership, so
// callers must not release the message. An index that send() did not return throws from at().
DBusMessage* CallBatch::reply(std::size_t index) {
  DBusPendingCall*& pending = pending_.at(index);
  if (pending) {
    dbus_pending_call_block(pending);
    // Stealing hands the reply's reference to this function, so the pending call can be released
    // while the reply stays valid.
    DBusMessage* answer = dbus_pending_call_steal_reply(pending);
    dbus_pending_call_unref(pending);
    pending = nullptr;
    // Error replies are messages too. They are examined for their name and then dropped, so only
    // real method returns are stored.
    if (answer && dbus_message_get_type(answer) != DBUS_MESSAGE_TYPE_METHOD_RETURN) {
      const char* error = dbus_message_get_error_name(answer);
      // libdbus itself produces this error when the wait set in send() runs out. Other errors are
      // answers of some kind and are not noted.
      if (error && std::string_view(error) == DBUS_ERROR_NO_REPLY) noteUnanswered(buses_[index]);
      // Only an unknown method or interface counts as refused. A timeout or another error leaves
      // it false, so callers can tell an object that lacks the call from one that did not answer.
      refused_[index] = error && (std::string_view(error) == DBUS_ERROR_UNKNOWN_METHOD ||
                                  std::string_view(error) == DBUS_ERROR_UNKNOWN_INTERFACE);
      dbus_message_unref(answer);
      answer = nullptr;
    }
    replies_[index] = answer;
  }
  return replies_[index];
}

bool CallBatch::refused(std::size_t index) {
  // Collects the reply first, since the flag is set only there; this can block.
  reply(index);
  return refused_[index];
}

std::optional<std::uint32_t> readUint32(DBusMessage* reply) {
  return basic<dbus_uint32_t>(reply, DBUS_TYPE_UINT32, false);
}

std::optional<std::string> readString(DBusMessage* reply) {
  return text(reply, false);
}

std::optional<std::uint64_t> readStates(DBusMessage* reply) {
  DBusMessageIter iter;
  if (!argument(reply, iter, DBUS_TYPE_ARRAY, false)) return std::nullopt;
  return statesAt(iter);
}

std::optional<std::vector<std::string>> readStrings(DBusMessage* reply) {
  DBusMessageIter iter;
  if (!argument(reply, iter, DBUS_TYPE_ARRAY, false)) return std::nullopt;
  return stringsAt(iter);
}

namespace {

// Calls `each` on every struct of the reply's first argument, an array of structs; false when the
// reply holds no such array or `each` refuses an item.
template <class Each>
bool forEachStruct(DBusMessage* reply, Each each) {
  DBusMessageIter iter;
  if (!argument(reply, iter, DBUS_TYPE_ARRAY, false) ||
      dbus_message_iter_get_element_type(&iter) != DBUS_TYPE_STRUCT) {
    return false;
  }
  DBusMessageIter items;
  dbus_message_iter_recurse(&iter, &items);
  for (; dbus_message_iter_get_arg_type(&items) == DBUS_TYPE_STRUCT;
       dbus_message_iter_next(&items)) {
    // A refused item ends the walk and fails the whole reply, so callers do not get a list that
    // silently lacks entries.
    if (!each(items)) return false;
  }
  return true;
}

}  // namespace

std::optional<std::unordered_map<std::string, CachedObject>> readCachedObjects(DBusMessage* reply) {
  std::unordered_map<std::string, CachedObject> objects;
  const bool read = forEachStruct(reply, [&](DBusMessageIter& items) {
    auto item = cachedAt(items);
    // insert keeps the first entry when a path occurs twice.
    if (item) objects.insert(std::move(*item));
    return item.has_value();
  });
  if (!read) return std::nullopt;
  return objects;
}

std::optional<std::vector<ObjectRef>> readObjects(DBusMessage* reply) {
  std::vector<ObjectRef> objects;
  const bool read = forEachStruct(reply, [&](DBusMessageIter& items) {
    auto object = objectAt(items);
    // Null references are left out but do not fail the read: two objects with a null reference
    // between them give a list of two. Only a malformed item makes the result nullopt.
    if (object && *object) objects.push_back(std::move(**object));
    return object.has_value();
  });
  if (!read) return std::nullopt;
  return objects;
}

std::optional<std::vector<std::int32_t>> readRect(DBusMessage* reply) {
  DBusMessageIter iter;
  if (!argument(reply, iter, DBUS_TYPE_STRUCT, false)) return std::nullopt;
  DBusMessageIter fields;
  dbus_message_iter_recurse(&iter, &fields);
  std::vector<std::int32_t> rect;
  for (; dbus_message_iter_get_arg_type(&fields) == DBUS_TYPE_INT32;
       dbus_message_iter_next(&fields)) {
    dbus_int32_t value = 0;
    dbus_message_iter_get_basic(&fields, &value);
    rect.push_back(value);
  }
  // The loop stops at the first field that is not a 32-bit integer, so three integers followed by
  // a double give three values and end here as nullopt. Callers can rely on exactly four.
  if (rect.size() != 4) return std::nullopt;
  return rect;
}

std::optional<std::string> readStringProperty(DBusMessage* reply) {
  return text(reply, true);
}

std::optional<std::int32_t> readIntProperty(DBusMessage* reply) {
  return basic<dbus_int32_t>(reply, DBUS_TYPE_INT32, true);
}

std::optional<double> readDoubleProperty(DBusMessage* reply) {
  return basic<double>(reply, DBUS_TYPE_DOUBLE, true);
}

// An outer nullopt means that the property was not readable, an inner one that the application
// answered with the null reference.
std::optional<std::optional<ObjectRef>> readObjectProperty(DBusMessage* reply) {
  DBusMessageIter iter;
  if (!argument(reply, iter, DBUS_TYPE_STRUCT, true)) return std::nullopt;
  return objectAt(iter);
}

}  // namespace platform::atspi
