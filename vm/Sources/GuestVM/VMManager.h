// One machine: its options, the validated configuration built from them, the current machine
// instance, the folders shared with the guest, and the serial queue the machine runs on.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "vm/Sources/Framework/Configuration.h"
#include "vm/Sources/Framework/DispatchQueue.h"
#include "vm/Sources/Framework/VirtualMachine.h"
#include "vm/Sources/GuestVM/VMOptions.h"

namespace guestvm {

class VMManager : public vz::VirtualMachineDelegate,
                  public std::enable_shared_from_this<VMManager> {
 public:
  // Builds and validates the configuration, creating the files a first boot needs; throws on
  // the first failure.
  VMManager(uint64_t handle, VMOptions opts);

  uint64_t handle() const { return handle_; }
  const VMOptions& opts() const { return opts_; }
  const vz::VirtualMachineConfiguration& configuration() const { return configuration_; }

  // Makes a fresh machine instance and starts it; blocks until the start has completed.
  void start();
  // Graceful: asks the guest to stop and forces the stop once `timeoutSeconds` have passed.
  // Blocks until the machine has stopped. A machine never started counts as stopped.
  void stop(bool graceful, long timeoutSeconds);
  // The state of the current instance (0 to 9), or -1 before the first start.
  int32_t stateCode();
  // Shares `hostPath` with the running guest under `name`.
  void mountDirectory(const std::string& name, const std::string& hostPath, bool readOnly);

  // The current machine instance, none before the first start.
  std::shared_ptr<vz::VirtualMachine> vm() const;
  // The queue on which the machine runs, made on first use.
  std::shared_ptr<vz::DispatchQueue> vmQueue();

  void setCrashCallback(std::function<void(const std::string&)> callback);

  void virtualMachineDidStopWithError(vz::VirtualMachine& machine, const vz::Error& error) override;
  void guestDidStop(vz::VirtualMachine& machine) override;

  // Interval at which a graceful stop checks whether the guest has stopped.
  static constexpr std::chrono::milliseconds kStopPollInterval{100};

 private:
  void buildConfiguration();
  void notifyCrash(const std::string& reason);

  const uint64_t handle_;
  const VMOptions opts_;
  vz::VirtualMachineConfiguration configuration_;
  // The directories of the shared file system by guest-visible name; after construction only
  // read and changed on the machine queue.
  std::map<std::string, vz::SharedDirectory> sharedDirs_;

  mutable std::mutex mutex_;  // guards vm_, crashCallback_ and vmQueue_
  std::shared_ptr<vz::VirtualMachine> vm_;
  std::function<void(const std::string&)> crashCallback_;
  std::shared_ptr<vz::DispatchQueue> vmQueue_;
};

// The tag of the shared file system that carries every shared folder.
inline constexpr const char* kFSTag = "vmfs";

// A handle that appends to the file at `path` (created when missing), or none when the path is
// absent or empty or the file cannot be opened.
std::shared_ptr<vz::FileHandle> appendHandle(const std::optional<std::string>& path);

}  // namespace guestvm
