// The "staging" folder behind a shared file system: one bind mount of each shared host folder,
// made inside QEMU's private mount namespace (inside a user namespace of its own when the host
// process is not root), so the binds exist for QEMU alone and end with it. Read-only shares are
// read-only binds, so the host enforces them whatever the guest asks.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "vm/Sources/Framework/Configuration.h"

namespace vz::qemu {

struct Bind {
  std::string source;  // the host folder
  std::string target;  // its folder in the staging folder
  bool readOnly = false;
};

// The binds of `share` in `staging`, creating their empty target folders. Names that are not a
// single path component are left out.
std::vector<Bind> stagingBinds(const std::string& staging, const MultipleDirectoryShare& share);

// Prepared in the parent: everything the child needs to enter a private mount namespace.
struct NamespacePlan {
  bool userNamespace = false;
  std::string uidMap;
  std::string gidMap;
};
NamespacePlan namespacePlan();

// In a freshly forked child (system calls only): enters a private mount namespace as planned.
// Returns 0 or the failing call's error number.
int enterPrivateMounts(const NamespacePlan& plan);

// In a child (system calls only): mounts `bind`, replacing what its target showed before.
// Returns 0 or an error number; a read-only bind that cannot be made read-only is removed.
int mountBind(const Bind& bind);

// Applies `binds` in the mount namespace of the running process whose process descriptor
// (pidfd) is `pidfd` (a child process does it); returns false when they could not all be made.
bool mountInNamespaceOf(int pidfd, const NamespacePlan& plan, const std::vector<Bind>& binds);

}  // namespace vz::qemu
