/*
 * Chooses the accelerators for a start from the environment, the host and one process-wide flag
 * that is set once KVM has failed and is not cleared again. The flag is atomic, so machines on
 * different threads can share it.
 */
#include "vm/Sources/Framework/Qemu/QemuAccelerator.h"

#include <atomic>
#include <cstdlib>
#include <string_view>

namespace vz::qemu {
namespace {

std::atomic<bool> kvmFails{false};

// Unset and empty variables read alike.
std::string_view environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

const char* acceleratorName(Accelerator accelerator) {
  return accelerator == Accelerator::kvm ? "kvm" : "tcg";
}

std::vector<Accelerator> acceleratorsToTry(const Host& host) {
  // A forced choice ignores both the host's device and the remembered failure, and has no
  // fallback.
  const std::string_view forced = environment("GUESTVM_QEMU_ACCEL");
  if (forced == "kvm") return {Accelerator::kvm};
  if (forced == "tcg") return {Accelerator::tcg};
  if (host.kvmDevice && !kvmFails.load()) return {Accelerator::kvm, Accelerator::tcg};
  return {Accelerator::tcg};
}

void rememberKvmFails() {
  kvmFails.store(true);
}

// Compares whole list entries, so "tcg,kvm" matches both names but "kvm2" matches neither; spaces
// are not trimmed.
bool failureForced(Accelerator accelerator) {
  std::string_view names = environment("GUESTVM_QEMU_FAIL_ACCEL");
  const std::string_view name = acceleratorName(accelerator);
  while (!names.empty()) {
    const size_t end = names.find(',');
    if (names.substr(0, end) == name) return true;
    names = end == std::string_view::npos ? std::string_view() : names.substr(end + 1);
  }
  return false;
}

}  // namespace vz::qemu
