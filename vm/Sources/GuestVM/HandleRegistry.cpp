#include "vm/Sources/GuestVM/HandleRegistry.h"

namespace guestvm {

HandleRegistry& HandleRegistry::shared() {
  // Never destroyed: calls may still be running on other threads while the process exits.
  static HandleRegistry* const registry = new HandleRegistry();
  return *registry;
}

uint64_t HandleRegistry::add(std::shared_ptr<VMManager> entry) {
  const uint64_t handle = nextID_++;
  handles_.emplace(handle, std::move(entry));
  return handle;
}

uint64_t HandleRegistry::addPlaceholder() {
  std::lock_guard guard(lock_);
  return add(nullptr);
}

uint64_t HandleRegistry::replacePlaceholder(uint64_t provisional,
                                            std::shared_ptr<VMManager> manager) {
  std::lock_guard guard(lock_);
  handles_.erase(provisional);
  return add(std::move(manager));
}

std::shared_ptr<VMManager> HandleRegistry::get(uint64_t handle) {
  std::lock_guard guard(lock_);
  const auto entry = handles_.find(handle);
  return entry == handles_.end() ? nullptr : entry->second;
}

void HandleRegistry::remove(uint64_t handle) {
  std::shared_ptr<VMManager> released;
  {
    std::lock_guard guard(lock_);
    const auto entry = handles_.find(handle);
    if (entry == handles_.end()) return;
    released = std::move(entry->second);
    handles_.erase(entry);
  }
  // A manager whose last reference this was is torn down here, outside the lock.
}

}  // namespace guestvm
