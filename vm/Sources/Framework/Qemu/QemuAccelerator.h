// Which accelerators a start tries, in order, and what this process has learnt about them.
#pragma once

#include <string>
#include <vector>

#include "vm/Sources/Framework/Qemu/QemuHost.h"

namespace vz::qemu {

enum class Accelerator { kvm, tcg };

// QEMU's name of the accelerator ("kvm", "tcg").
const char* acceleratorName(Accelerator accelerator);

// GUESTVM_QEMU_ACCEL "kvm" or "tcg" forces that one alone. Otherwise KVM, when the host's
// device opens and no machine of this process has failed under it, then TCG.
std::vector<Accelerator> acceleratorsToTry(const Host& host);

// A machine could not run under KVM: later starts of this process go straight to TCG.
void rememberKvmFails();

// Test setting GUESTVM_QEMU_FAIL_ACCEL (accelerator names, comma separated): under those,
// QEMU's run status is taken to read "internal-error" whatever the guest does.
bool failureForced(Accelerator accelerator);

}  // namespace vz::qemu
