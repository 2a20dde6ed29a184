// The native functions behind the addon's eight JavaScript functions.
#pragma once

#include <napi.h>

namespace guestvm_addon {

// Quick calls, answered on the JavaScript thread.
Napi::Value IsVirtualizationSupported(const Napi::CallbackInfo& info);
Napi::Value CreateVM(const Napi::CallbackInfo& info);
Napi::Value DestroyVM(const Napi::CallbackInfo& info);
Napi::Value VmState(const Napi::CallbackInfo& info);

// Slow calls: each runs the library call on the worker pool and returns a Promise.
Napi::Value StartVM(const Napi::CallbackInfo& info);
Napi::Value StopVM(const Napi::CallbackInfo& info);
Napi::Value ConnectVsock(const Napi::CallbackInfo& info);
Napi::Value MountPath(const Napi::CallbackInfo& info);

}  // namespace guestvm_addon
