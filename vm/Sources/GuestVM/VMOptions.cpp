/*
 * Turns a JSON text into machine options, throwing at the first problem found. Parsing comes
 * first, then each key is fetched through small helpers that tell a missing key from one of the
 * wrong type. Keys that are not asked for are ignored. Of the two numbers, only memoryGB is
 * range-checked here; the CPU count is adjusted when the configuration is built.
 */
#include "vm/Sources/GuestVM/VMOptions.h"

#include <boost/json.hpp>
#include <cmath>
#include <limits>

#include "vm/Sources/GuestVM/GuestVMError.h"

namespace guestvm {
namespace {

namespace json = boost::json;

vz::Error bad(const std::string& what) {
  return guestVMError(kErrorBadOptions, what);
}

// A required key; null counts as missing.
const json::value& required(const json::object& object, const std::string& key,
                            const std::string& where) {
  const json::value* value = object.if_contains(key);
  if (value == nullptr || value->is_null()) throw bad(where + "missing key \"" + key + "\"");
  return *value;
}

std::string string(const json::value& value, const std::string& key) {
  if (!value.is_string()) throw bad("key \"" + key + "\": expected a string");
  return std::string(value.get_string());
}

// A double is accepted when it is whole, so 4.0 gives 4 and 1e3 gives 1000, while 4.5 is refused.
// An integer above the signed range, such as 9223372036854775808, is held as unsigned by the
// parser and falls through to the error.
int64_t integer(const json::value& value, const std::string& key) {
  if (value.is_int64()) return value.get_int64();
  const std::string problem = "key \"" + key + "\": expected a whole number that fits 64 bits";
  if (value.is_double()) {
    const double d = value.get_double();
    // 2^63 itself is out of range; every double below it that is whole converts exactly.
    if (std::trunc(d) == d && d >= -0x1p63 && d < 0x1p63) return static_cast<int64_t>(d);
  }
  throw bad(problem);
}

// Absent and null both give none, but a value of another type is still an error.
std::optional<std::string> optionalString(const json::object& object, const std::string& key) {
  const json::value* value = object.if_contains(key);
  if (value == nullptr || value->is_null()) return std::nullopt;
  return string(*value, key);
}

FSShare share(const json::value& value, size_t index) {
  // Tells the user which array element lacks a key, for example fsShares[1] for the second.
  const std::string where = "fsShares[" + std::to_string(index) + "]: ";
  if (!value.is_object()) throw bad(where + "expected an object");
  const json::object& object = value.get_object();
  FSShare share;
  share.tag = string(required(object, "tag", where), "tag");
  share.hostPath = string(required(object, "hostPath", where), "hostPath");
  const json::value& readOnly = required(object, "readOnly", where);
  if (!readOnly.is_bool()) throw bad(where + "key \"readOnly\": expected true or false");
  share.readOnly = readOnly.get_bool();
  return share;
}

}  // namespace

VMOptions VMOptions::decode(std::string_view text) {
  boost::system::error_code ec;
  // With an error code passed in, a syntax error is reported through ec and can be rethrown as the
  // same kind of error as the other problems.
  const json::value document = json::parse(text, ec);
  if (ec) throw bad("the options are not valid JSON: " + ec.message());
  if (!document.is_object()) throw bad("the options must be a JSON object");
  const json::object& object = document.get_object();

  VMOptions opts;
  opts.bundlePath = string(required(object, "bundlePath", ""), "bundlePath");
  opts.rootfsImg = string(required(object, "rootfsImg", ""), "rootfsImg");
  opts.sessiondataImg = string(required(object, "sessiondataImg", ""), "sessiondataImg");
  opts.efiVars = string(required(object, "efiVars", ""), "efiVars");
  opts.machineIdentifier = string(required(object, "machineIdentifier", ""), "machineIdentifier");
  opts.cpus = integer(required(object, "cpus", ""), "cpus");
  opts.memoryGB = integer(required(object, "memoryGB", ""), "memoryGB");
  // The upper bound protects the later shift by 30 bits: 2^34 - 1 still fits in 64 unsigned bits,
  // whereas 2^34 would wrap to 0.
  if (opts.memoryGB < 0 || opts.memoryGB > kMaxMemoryGB) {
    throw bad("key \"memoryGB\": must be between 0 and " + std::to_string(kMaxMemoryGB));
  }
  const json::value& shares = required(object, "fsShares", "");
  if (!shares.is_array()) throw bad("key \"fsShares\": expected an array");
  for (const json::value& element : shares.get_array()) {
    // The size before the append is the index of the element being read.
    opts.fsShares.push_back(share(element, opts.fsShares.size()));
  }
  opts.consoleLogPath = optionalString(object, "consoleLogPath");
  opts.kernelConsoleLogPath = optionalString(object, "kernelConsoleLogPath");
  return opts;
}

}  // namespace guestvm
