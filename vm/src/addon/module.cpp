// Registration of guestvm_addon (module API version 8). The Windows build registers nothing, so
// loading it there gives an empty exports object.
#include <napi.h>

#ifndef GUESTVM_ADDON_WINDOWS
#include "vm/src/addon/functions.h"
#endif

namespace {

#ifndef GUESTVM_ADDON_WINDOWS
template <Napi::Function::Callback function>
void add(Napi::Env env, Napi::Object& exports, const char* name) {
  // A property that cannot be set leaves its error thrown; registration goes on.
  exports.Set(name, Napi::Function::New<function>(env, name));
}
#endif

Napi::Object Init([[maybe_unused]] Napi::Env env, Napi::Object exports) {
#ifndef GUESTVM_ADDON_WINDOWS
  using namespace guestvm_addon;
  add<IsVirtualizationSupported>(env, exports, "isVirtualizationSupported");
  add<CreateVM>(env, exports, "createVM");
  add<DestroyVM>(env, exports, "destroyVM");
  add<VmState>(env, exports, "vmState");
  add<StartVM>(env, exports, "startVM");
  add<StopVM>(env, exports, "stopVM");
  add<ConnectVsock>(env, exports, "connectVsock");
  add<MountPath>(env, exports, "mountPath");
#endif
  return exports;
}

}  // namespace

NODE_API_MODULE(guestvm_addon, Init)
