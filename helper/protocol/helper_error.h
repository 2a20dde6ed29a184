// The one error type of the helper's own making: a command reports a failure by throwing it.
#pragma once

#include <exception>
#include <string>

namespace helper {

struct HelperError : std::exception {
  HelperError(std::string code, std::string message)
      : code(std::move(code)), message(std::move(message)) {}
  const char* what() const noexcept override { return message.c_str(); }

  std::string code;     // lower snake case, e.g. "bad_args"
  std::string message;  // text for the agent
};

}  // namespace helper
