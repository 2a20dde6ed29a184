// The helper's two modes: a JSON request per line on a stream, or one command from the
// command line. Each answers through the command table it is given.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "helper/protocol/reply.h"

namespace helper {

// The reply line (without its line feed) for one input line whose line ending is already
// removed; nothing for a blank line.
std::optional<std::string> replyForLine(const Dispatch& dispatch, std::string_view line);

// Answers every line of `inFd` on `outFd`, flushing each reply, until end of input.
void runLineMode(const Dispatch& dispatch, int inFd, int outFd);

// Runs `cmd` with the JSON object in `argsText` (anything else means no arguments) and writes
// its reply line to `outFd`.
void runOneShot(const Dispatch& dispatch, std::string_view cmd,
                std::optional<std::string_view> argsText, int outFd);

}  // namespace helper
