#include <string>

#include "vm/src/addon/arguments.h"
#include "vm/src/addon/functions.h"
#include "vm/src/addon/workers.h"

namespace guestvm_addon {

// Every argument is checked and converted here, on the JavaScript thread, before a worker or a
// Promise exists: a bad argument throws at once and nothing else happens.

Napi::Value StartVM(const Napi::CallbackInfo& info) {
  const Napi::Env env = info.Env();
  const auto handle = readHandle(info[0]);
  if (!handle) return env.Undefined();
  return queue(new StartVMWorker(env, *handle));
}

Napi::Value StopVM(const Napi::CallbackInfo& info) {
  const Napi::Env env = info.Env();
  const auto handle = readHandle(info[0]);
  if (!handle) return env.Undefined();
  const bool graceful = info[1].As<Napi::Boolean>().Value();  // a Boolean, never coerced
  if (env.IsExceptionPending()) return env.Undefined();
  const int32_t timeoutSeconds = info[2].As<Napi::Number>().Int32Value();
  if (env.IsExceptionPending()) return env.Undefined();
  return queue(new StopVMWorker(env, *handle, graceful ? 1 : 0, timeoutSeconds));
}

Napi::Value ConnectVsock(const Napi::CallbackInfo& info) {
  const Napi::Env env = info.Env();
  const auto handle = readHandle(info[0]);
  if (!handle) return env.Undefined();
  const uint32_t port = info[1].As<Napi::Number>().Uint32Value();
  if (env.IsExceptionPending()) return env.Undefined();
  return queue(new ConnectVsockWorker(env, *handle, port));
}

Napi::Value MountPath(const Napi::CallbackInfo& info) {
  const Napi::Env env = info.Env();
  if (info.Length() < 3 || !info[1].IsString() || !info[2].IsString()) {
    Napi::TypeError::New(env, "mountPath(handle, name: string, hostPath: string, readOnly?: bool)")
        .ThrowAsJavaScriptException();
    return env.Undefined();
  }
  const auto handle = readHandle(info[0]);
  if (!handle) return env.Undefined();
  std::string name = info[1].As<Napi::String>().Utf8Value();
  std::string hostPath = info[2].As<Napi::String>().Utf8Value();
  // Any value by its truthiness; absent means read-write.
  const bool readOnly = info.Length() > 3 && info[3].ToBoolean().Value();
  if (env.IsExceptionPending()) return env.Undefined();
  return queue(
      new MountPathWorker(env, *handle, std::move(name), std::move(hostPath), readOnly ? 1 : 0));
}

}  // namespace guestvm_addon
