// The workers of the four slow functions. Each is created and queued on the JavaScript thread,
// makes its library call once on a thread of the runtime's worker pool, settles its Promise back
// on the JavaScript thread and is then deleted by Napi::AsyncWorker.
#pragma once

#include <napi.h>

#include <cstdint>
#include <string>

namespace guestvm_addon {

// What the four workers share: the Promise they settle and the error text of a failed call.
class PromiseWorker : public Napi::AsyncWorker {
 public:
  ~PromiseWorker() override;

  Napi::Promise promise() const { return deferred_.Promise(); }

 protected:
  explicit PromiseWorker(Napi::Env env);

  // Records a failed library call; `text` is what the call stored in its error slot.
  void fail(char* text);

  // Rejects the Promise with an Error carrying the recorded text.
  void OnError(const Napi::Error& error) override;

  Napi::Promise::Deferred deferred_;
  std::string error_;
};

// Queues `worker` and returns its Promise. When the Promise or the queueing could not be made, the
// runtime's pending error is thrown instead and the worker is deleted.
Napi::Value queue(PromiseWorker* worker);

class StartVMWorker final : public PromiseWorker {
 public:
  StartVMWorker(Napi::Env env, uint64_t handle);
  ~StartVMWorker() override;

 protected:
  void Execute() override;
  void OnOK() override;

 private:
  uint64_t handle_;
};

class StopVMWorker final : public PromiseWorker {
 public:
  StopVMWorker(Napi::Env env, uint64_t handle, int32_t graceful, int32_t timeoutSeconds);
  ~StopVMWorker() override;

 protected:
  void Execute() override;
  void OnOK() override;

 private:
  uint64_t handle_;
  int32_t graceful_;  // 0 or 1
  int32_t timeoutSeconds_;
};

class ConnectVsockWorker final : public PromiseWorker {
 public:
  ConnectVsockWorker(Napi::Env env, uint64_t handle, uint32_t port);
  ~ConnectVsockWorker() override;

 protected:
  void Execute() override;
  void OnOK() override;  // resolves with the descriptor, which the caller then owns

 private:
  uint64_t handle_;
  uint32_t port_;
  int32_t fd_ = -1;
};

class MountPathWorker final : public PromiseWorker {
 public:
  MountPathWorker(Napi::Env env, uint64_t handle, std::string name, std::string hostPath,
                  int32_t readOnly);
  ~MountPathWorker() override;

 protected:
  void Execute() override;
  void OnOK() override;

 private:
  uint64_t handle_;
  std::string name_;
  std::string hostPath_;
  int32_t readOnly_;  // 0 or 1
};

}  // namespace guestvm_addon
