// The real daemon executable as a child of the test, serving in the foreground.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>

namespace daemon_test {

// Runs `tabrelay --daemon-run --port <port>` with `home` as HOME, its output appended to
// `output` the way start arranges it. Returns its pid, or 0 when it could not be started.
pid_t spawnDaemon(const std::filesystem::path& tabrelay, int port,
                  const std::filesystem::path& home, const std::filesystem::path& output);

// True once something accepts connections on 127.0.0.1:port, false after the limit.
bool acceptsConnections(int port, std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace daemon_test
