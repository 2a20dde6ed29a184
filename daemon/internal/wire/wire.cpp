/*
 * Turns the extension's JSON messages into structs and the daemon's structs into JSON text. Each
 * decoder hands decodeObject a list of keys with storing functions that write straight into its
 * result. scanObject supplies the members, and the first key that matches stores the value. Raw
 * fields stay views into the caller's text, so that text must outlive the decoded struct. The
 * encoders append the envelope by hand, which fixes its key order, and leave strings and arguments
 * to jsontext.
 */
#include "daemon/internal/wire/wire.h"

#include <functional>
#include <initializer_list>
#include <utility>

#include "common/json/json_text.h"
#include "daemon/internal/wire/scan.h"

namespace wire {
namespace {

// Folds ASCII letters only and compares other bytes exactly: "DeviceID" equals "deviceId". The
// size check comes first because the loop indexes both texts with one counter.
bool equalFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// One field of a struct being decoded: its key and what to do with its raw value (false when
// the value has the wrong type).
struct Field {
  std::string_view key;
  std::function<bool(std::string_view)> store;
};

// Members stored before a failing one stay stored, so on false the callers drop the whole struct
// and return nothing.
bool decodeObject(std::string_view text, std::initializer_list<Field> fields) {
  auto members = scanObject(text);
  if (!members) return false;
  for (const auto& member : *members) {
    const auto key = stringValue(member.rawKey);
    if (!key) return false;
    for (const auto& field : fields) {
      if (equalFold(*key, field.key)) {
        if (!field.store(member.value)) return false;
        // A member goes to one field at most, the first in the list that matches.
        break;
      }
    }
  }
  return true;
}

// The returned function keeps a reference to `out`, so it must not be called after `out` is gone.
std::function<bool(std::string_view)> intoString(std::string& out) {
  return [&out](std::string_view raw) {
    // The raw span is compared, so a quoted "null" is not caught here and is stored as a string.
    if (raw == "null") return true;
    auto text = stringValue(raw);
    if (!text) return false;
    out = std::move(*text);
    return true;
  };
}

// A JSON null is stored as the four characters null, which keeps it distinct from an absent
// member's empty view.
std::function<bool(std::string_view)> intoRaw(std::string_view& out) {
  return [&out](std::string_view raw) {
    out = raw;
    return true;
  };
}

void appendString(std::string& out, std::string_view text) {
  out += *jsontext::writeString(text, jsontext::kDaemonStyle);
}

}  // namespace

std::optional<Incoming> decodeIncoming(std::string_view text) {
  Incoming in;
  if (!decodeObject(text, {{"type", intoString(in.Type)},
                           {"responseToRequestId", intoString(in.ResponseToRequestID)},
                           {"payload", intoRaw(in.Payload)}})) {
    return std::nullopt;
  }
  return in;
}

std::optional<HelloPayload> decodeHello(std::string_view payload) {
  HelloPayload hello;
  if (!decodeObject(payload, {{"extensionVersion", intoString(hello.ExtensionVersion)},
                              {"extensionId", intoString(hello.ExtensionID)},
                              {"deviceId", intoString(hello.DeviceID)},
                              {"name", intoString(hello.Name)},
                              {"osPlatform", intoString(hello.OSPlatform)}})) {
    return std::nullopt;
  }
  return hello;
}

std::optional<ToolResultView> decodeToolResult(std::string_view payload) {
  ToolResultView result;
  if (!decodeObject(payload,
                    {{"data", intoRaw(result.Data)}, {"error", intoString(result.Error)}})) {
    return std::nullopt;
  }
  return result;
}

std::string encode(const ToolCall& call) {
  std::string out = R"({"type":"tool_call","requestId":)";
  appendString(out, call.RequestID);
  out += R"(,"payload":{"name":)";
  appendString(out, call.Payload.Name);
  if (!call.Payload.Args.empty()) {
    // A copy, because numbersAsDoubles changes its argument in place and `call` is const.
    boost::json::value args = call.Payload.Args;
    numbersAsDoubles(args);
    out += R"(,"args":)";
    // Arguments come from a decoded request, so every number is finite and writing succeeds.
    out += jsontext::write(args, jsontext::kDaemonStyle).value_or("{}");
  }
  if (!call.Payload.Session.empty()) {
    out += R"(,"session":)";
    appendString(out, call.Payload.Session);
  }
  // Closes the payload first, then the message.
  out += "}}";
  return out;
}

std::string encodeType(std::string_view type) {
  std::string out = R"({"type":)";
  appendString(out, type);
  out += '}';
  return out;
}

// Walks the tree with its own stack instead of recursion, so deep nesting cannot exhaust the call
// stack. No container is resized, so the stored pointers stay valid.
void numbersAsDoubles(boost::json::value& value) {
  std::vector<boost::json::value*> todo{&value};
  while (!todo.empty()) {
    auto* v = todo.back();
    todo.pop_back();
    switch (v->kind()) {
      // Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
      case boost::json::kind::int64:
        *v = static_cast<double>(v->get_int64());
        break;
      case boost::json::kind::uint64:
        *v = static_cast<double>(v->get_uint64());
        break;
      case boost::json::kind::object:
        for (auto& member : v->get_object()) todo.push_back(&member.value());
        break;
      case boost::json::kind::array:
        for (auto& element : v->get_array()) todo.push_back(&element);
        break;
      default:
        break;
    }
  }
}

}  // namespace wire
