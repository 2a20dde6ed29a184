/*
 * Checks the arguments, makes one library call and turns its result into a JavaScript value or a
 * thrown Error before returning. When a check or conversion fails, an exception is already
 * pending, so the function returns undefined at once and the library is not called.
 */
#include <string>

#include "vm/include/guestvm.h"
#include "vm/src/addon/arguments.h"
#include "vm/src/addon/functions.h"

namespace guestvm_addon {

Napi::Value IsVirtualizationSupported(const Napi::CallbackInfo& info) {
  return Napi::Boolean::New(info.Env(), vz_is_supported() != 0);
}

Napi::Value CreateVM(const Napi::CallbackInfo& info) {
  const Napi::Env env = info.Env();
  if (info.Length() < 1 || !info[0].IsString()) {
    Napi::TypeError::New(env, "createVM(jsonOpts: string)").ThrowAsJavaScriptException();
    return env.Undefined();
  }
  const std::string options = info[0].As<Napi::String>().Utf8Value();
  uint64_t handle = 0;
  // Starts null so that a failure that stores no text still gets the fixed message from
  // takeErrorText.
  char* error = nullptr;
  if (vz_create_vm(options.c_str(), &handle, &error) != 0) {
    Napi::Error::New(env, takeErrorText(error)).ThrowAsJavaScriptException();
    return env.Undefined();
  }
  // A double holds integers exactly up to 2^53; a larger handle would be rounded here.
  return Napi::Number::New(env, static_cast<double>(handle));
}

Napi::Value DestroyVM(const Napi::CallbackInfo& info) {
  const Napi::Env env = info.Env();
  const auto handle = readHandle(info[0]);
  if (!handle) return env.Undefined();
  char* error = nullptr;
  vz_destroy_vm(*handle, &error);
  vz_free_string(error);  // destroying never fails; a text, should one come, is dropped
  return env.Undefined();
}

Napi::Value VmState(const Napi::CallbackInfo& info) {
  const Napi::Env env = info.Env();
  const auto handle = readHandle(info[0]);
  if (!handle) return env.Undefined();
  return Napi::Number::New(env, vz_vm_state(*handle));
}

}  // namespace guestvm_addon
