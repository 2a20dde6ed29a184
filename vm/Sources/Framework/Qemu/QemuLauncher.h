// Starting QEMU as a child process that belongs to this process: it is forked by one thread
// that lives as long as the process, so that its parent-death signal (which follows the forking
// thread, not the process) ends QEMU exactly when the process ends.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "vm/Sources/Framework/Qemu/SharedFolders.h"

namespace vz::qemu {

struct LaunchRequest {
  std::vector<std::string> arguments;  // the emulator's path first
  std::vector<int> descriptors;        // handed to QEMU as descriptors 3, 4, ...
  std::string errorLog;                // receives QEMU's error output
  NamespacePlan namespaces;
  std::vector<Bind> binds;  // made in QEMU's private mount namespace before it runs
};

// The process id; throws vz::Error when no process could be made. Failures after the fork
// (namespace, binds, exec) end the child with status 127 and a line in the error log.
pid_t launch(const LaunchRequest& request);

}  // namespace vz::qemu
