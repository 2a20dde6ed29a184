// The process-wide table of machine handles.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "vm/Sources/GuestVM/VMManager.h"

namespace guestvm {

class HandleRegistry {
 public:
  // The one registry of the process, made on first use and never destroyed.
  static HandleRegistry& shared();

  // Reserves the next number with a placeholder entry (one that no lookup finds).
  uint64_t addPlaceholder();
  // Removes the placeholder `provisional` and registers `manager` under the next number, under
  // one hold of the lock; returns that number.
  uint64_t replacePlaceholder(uint64_t provisional, std::shared_ptr<VMManager> manager);
  // The manager under `handle`; none for a placeholder or an unknown handle.
  std::shared_ptr<VMManager> get(uint64_t handle);
  void remove(uint64_t handle);

 private:
  HandleRegistry() = default;
  uint64_t add(std::shared_ptr<VMManager> entry);

  std::mutex lock_;
  // A null entry is a placeholder.
  std::map<uint64_t, std::shared_ptr<VMManager>> handles_;
  uint64_t nextID_ = 1;
};

}  // namespace guestvm
