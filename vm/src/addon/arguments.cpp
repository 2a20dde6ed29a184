/*
 * Converts between JavaScript values and the library's C types: a number becomes a 64-bit handle,
 * and a C error text becomes an owned string.
 */
#include "vm/src/addon/arguments.h"

#include <limits>

#include "vm/include/guestvm.h"

namespace guestvm_addon {

namespace {

constexpr char kUnknownError[] = "guestvm: the VM bridge reported an unknown error";

// 2^64, the first double beyond the handle range.
constexpr double kHandleLimit = 18446744073709551616.0;

}  // namespace

std::optional<uint64_t> readHandle(const Napi::Value& value) {
  const Napi::Env env = value.Env();
  const double number = value.As<Napi::Number>().DoubleValue();
  if (env.IsExceptionPending()) return std::nullopt;
  if (!(number >= 1)) return 0;  // also NaN
  if (number >= kHandleLimit) return std::numeric_limits<uint64_t>::max();
  // Casting a double outside the target range is undefined behaviour, so both limits are handled
  // first; 2.9 gets here and gives 2.
  return static_cast<uint64_t>(number);
}

std::string takeErrorText(char* text) {
  if (text == nullptr) return kUnknownError;
  std::string copy(text);
  vz_free_string(text);
  if (copy.empty()) return kUnknownError;
  return copy;
}

}  // namespace guestvm_addon
