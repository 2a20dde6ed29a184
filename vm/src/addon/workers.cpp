/*
 * Carries a library call from the JavaScript thread to a pool thread and its outcome back into a
 * Promise. Once queued, a worker runs Execute on the pool thread, where JavaScript values must not
 * be touched, so Execute uses plain fields alone. The runtime then calls OnOK or OnError on the
 * JavaScript thread, and these settle the Promise.
 */
#include "vm/src/addon/workers.h"

#include <utility>

#include "vm/include/guestvm.h"
#include "vm/src/addon/arguments.h"

namespace guestvm_addon {

// Napi::AsyncWorker names the work's resource "generic".
PromiseWorker::PromiseWorker(Napi::Env env)
    : Napi::AsyncWorker(env), deferred_(Napi::Promise::Deferred::New(env)) {}

PromiseWorker::~PromiseWorker() = default;

void PromiseWorker::fail(char* text) {
  error_ = takeErrorText(text);
  // This call is what makes Napi::AsyncWorker choose OnError over OnOK; without it a failed call
  // would resolve the Promise.
  SetError(error_);
}

void PromiseWorker::OnError(const Napi::Error&) {
  deferred_.Reject(Napi::Error::New(Env(), error_).Value());
}

Napi::Value queue(PromiseWorker* worker) {
  const Napi::Env env = worker->Env();
  if (!env.IsExceptionPending()) {
    // Fetched before queueing, because a queued worker belongs to the runtime, which deletes it
    // after settling.
    const Napi::Promise promise = worker->promise();
    worker->Queue();
    if (!env.IsExceptionPending()) return promise;
  }
  delete worker;
  return env.Undefined();
}

StartVMWorker::StartVMWorker(Napi::Env env, uint64_t handle)
    : PromiseWorker(env), handle_(handle) {}

StartVMWorker::~StartVMWorker() = default;

void StartVMWorker::Execute() {
  char* error = nullptr;
  if (vz_start_vm(handle_, &error) != 0) fail(error);
}

void StartVMWorker::OnOK() {
  deferred_.Resolve(Env().Undefined());
}

StopVMWorker::StopVMWorker(Napi::Env env, uint64_t handle, int32_t graceful, int32_t timeoutSeconds)
    : PromiseWorker(env), handle_(handle), graceful_(graceful), timeoutSeconds_(timeoutSeconds) {}

StopVMWorker::~StopVMWorker() = default;

void StopVMWorker::Execute() {
  char* error = nullptr;
  if (vz_stop_vm(handle_, graceful_, timeoutSeconds_, &error) != 0) fail(error);
}

void StopVMWorker::OnOK() {
  deferred_.Resolve(Env().Undefined());
}

ConnectVsockWorker::ConnectVsockWorker(Napi::Env env, uint64_t handle, uint32_t port)
    : PromiseWorker(env), handle_(handle), port_(port) {}

ConnectVsockWorker::~ConnectVsockWorker() = default;

void ConnectVsockWorker::Execute() {
  char* error = nullptr;
  // Writes fd_ on the pool thread; OnOK reads it after Execute has finished, so no lock is needed.
  if (vz_connect_vsock(handle_, port_, &fd_, &error) != 0) fail(error);
}

void ConnectVsockWorker::OnOK() {
  deferred_.Resolve(Napi::Number::New(Env(), fd_));
}

MountPathWorker::MountPathWorker(Napi::Env env, uint64_t handle, std::string name,
                                 std::string hostPath, int32_t readOnly)
    : PromiseWorker(env),
      handle_(handle),
      name_(std::move(name)),
      hostPath_(std::move(hostPath)),
      readOnly_(readOnly) {}

MountPathWorker::~MountPathWorker() = default;

void MountPathWorker::Execute() {
  char* error = nullptr;
  // The strings are members of the worker, so these pointers stay valid for the whole call.
  if (vz_mount_path(handle_, name_.c_str(), hostPath_.c_str(), readOnly_, &error) != 0) {
    fail(error);
  }
}

void MountPathWorker::OnOK() {
  deferred_.Resolve(Env().Undefined());
}

}  // namespace guestvm_addon
