// The commands of velto-tabrelay. Each takes the arguments after the command name and returns
// the process's exit status.
#pragma once

#include <stdio.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "daemon/internal/config/config.h"

namespace cli {

inline constexpr char kVersion[] = "0.1.2";
inline constexpr char kUsage[] =
    "velto-tabrelay <start|stop|restart|status|logs|install-skill|mcp|version> [--port N]\n";

// Starts the daemon in the background unless one answers; with daemonMode, runs it here.
int cmdStart(const std::vector<std::string>& args, bool daemonMode);
// The work of `start` once the port is known: spawns the daemon unless one answers and waits for
// it to answer. Its two lines of success go to `report`, its errors to standard error; returns
// the exit status of `start`. The pid of a daemon it spawned goes to `spawned` (when given), so
// that a caller who outlives it can reap it.
int startDaemon(const config::Config& cfg, FILE* report, pid_t* spawned = nullptr);
// Serves the HTTP API until SIGINT, SIGTERM or POST /shutdown, then stops gracefully.
int runServer(const config::Config& cfg);
int cmdStop(const std::vector<std::string>& args);
int cmdRestart(const std::vector<std::string>& args);
int cmdStatus(const std::vector<std::string>& args);
int cmdLogs(const std::vector<std::string>& args);
int cmdInstallSkill();
// An MCP server on standard input and output whose tools are forwarded to the daemon.
int cmdMcp(const std::vector<std::string>& args);

// Moves the current log, if any, to the previous-log name so a new daemon starts a fresh one.
void rotateLog(const config::Config& cfg);

}  // namespace cli
